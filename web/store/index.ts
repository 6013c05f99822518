export * from "./actions";
export * from "./queue";
export * from "./store";
export * from "./texts";
