export * from "./backup";
export * from "./readers";
export * from "./store-document";
export * from "./sync-section";
export * from "./texts";
