export * from "./actions";
export * from "./queue";
export * from "./store";
export * from "./task-actions";
export * from "./texts";
