export * from "./layout";
export * from "./media";
