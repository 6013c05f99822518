export * from "./time";
export * from "./rules";
export * from "./rows";
export * from "./edit";
export * from "./split-summary";
export * from "./hint";
