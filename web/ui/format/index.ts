export * from "./time";
export * from "./rules";
export * from "./rows";
export * from "./edit";
