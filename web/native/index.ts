// One wrapper per native command, one module per subsystem. Each wrapper sends its command once,
// passes a rejection on unchanged (its reason is the native error text, already in the UI
// language) and checks the shape of the answer field by field, so nothing above it ever sees a
// malformed value.

export { errorText, translateNativeError, nativeErrorTable, unknownReasonEn } from "./errors";
export { nativeTexts } from "./texts";
export { nativeErrorOr } from "./answers";
export * from "./types";
export * from "./store";
export * from "./notifications";
export * from "./icloud";
export * from "./backup-file";
export * from "./sync";
export * from "./maps";
export * from "./system";
export * from "./tray";
