// The page's root view lives with the other screens; this module is what the boot mounts.
export { App } from "./ui/root/App";
