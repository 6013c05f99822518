// The page's entry module; a failed boot surfaces as an unhandled rejection with its message.
import { boot } from "./boot-sequence";

void boot();
