// Choosing the parser for a typed line. Any CJK ideograph sends the line to the Chinese
// parser first; the English parser gets the line only when the Chinese one found nothing.

import { parseEnglish } from "./en";
import type { ParseResult } from "./types";
import { parseChinese } from "./zh";

// CJK Unified Ideographs and Extension A; kana, Hangul and full-width digits do not count.
const cjkIdeograph = /[\u3400-\u9fff]/;

/**
 * Whether the English parser could find anything: every phrase it reads holds an ASCII letter
 * or digit, or a character its case-insensitive patterns take for one ("ſ" for "s", the Kelvin
 * sign for "k"). A Chinese line without any is not read twice.
 */
function mayHoldEnglish(text: string): boolean {
  for (let i = 0; i < text.length; i++) {
    const c = text.charCodeAt(i);
    if ((c >= 0x61 && c <= 0x7a) || (c >= 0x41 && c <= 0x5a) || (c >= 0x30 && c <= 0x39) || c === 0x17f || c === 0x212a) return true;
  }
  return false;
}

export function parseEntry(text: string, now: Date): ParseResult {
  if (!cjkIdeograph.test(text)) return parseEnglish(text, now);
  const chinese = parseChinese(text, now);
  if (chinese.confidence !== "none" || !mayHoldEnglish(text)) return chinese;
  const english = parseEnglish(text, now);
  return english.confidence === "none" ? chinese : english;
}
