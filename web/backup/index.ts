export * from "./listing";
export * from "./flows";
export * from "./texts";
