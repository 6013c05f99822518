// Choosing the parser for a typed line. Any CJK ideograph sends the line to the Chinese
// parser first; the English parser gets the line only when the Chinese one found nothing.

import { parseEnglish } from "./en";
import type { ParseResult } from "./types";
import { parseChinese } from "./zh";

// CJK Unified Ideographs and Extension A; kana, Hangul and full-width digits do not count.
const cjkIdeograph = /[\u3400-\u9fff]/;

export function parseEntry(text: string, now: Date): ParseResult {
  if (!cjkIdeograph.test(text)) return parseEnglish(text, now);
  const chinese = parseChinese(text, now);
  if (chinese.confidence !== "none") return chinese;
  const english = parseEnglish(text, now);
  return english.confidence === "none" ? chinese : english;
}
