// One typed line, several reminders: "call mom at 3 and 5pm" becomes two reminders with the
// same title. Every copy of the line is parsed again, and the split is kept only when all
// copies agree on the title and fall on distinct moments; otherwise the line stays whole.

import { parseEntry } from "./entry";
import { splitChinese } from "./split-zh";
import { splitEnglish } from "./split-en";
import type { ParseResult } from "./types";

export { splitChinese } from "./split-zh";
export { splitEnglish, enTimeRun } from "./split-en";
export { findTokenRun, expandRun, type SplitToken, type TokenRun } from "./split-run";

export interface SplitPart {
  text: string;
  parse: ParseResult;
}

/** At most this many reminders come from one line. */
export const maxSplitPieces = 7;

const cjkIdeograph = /[\u3400-\u9fff]/;

export function splitLine(text: string): string[] {
  const pieces = cjkIdeograph.test(text) ? splitChinese(text, maxSplitPieces) : splitEnglish(text, maxSplitPieces);
  return pieces.length > maxSplitPieces ? [text] : pieces;
}

export function validateSplit(text: string, pieces: readonly string[], now: Date): SplitPart[] | null {
  if (pieces.length < 2) return null;
  const parts = pieces.map((piece) => ({ text: piece, parse: parseEntry(piece, now) }));
  const title = parts[0]?.parse.title;
  for (const { parse } of parts) {
    if (parse.confidence === "none" || parse.recurrence !== null || parse.fireAt === null || parse.title !== title) return null;
  }
  const moments = new Set(parts.map((p) => p.parse.fireAt?.getTime()));
  if (moments.size !== parts.length || text.trim() === "") return null;
  return parts;
}

export function logSplitFailure(error: unknown): void {
  console.error("[splitMulti] split failed, fell back to single parse", error);
}

/** The reminders one line makes: its split when that holds, else the line parsed whole. Never throws. */
export function splitMulti(
  text: string,
  now: Date,
  onError: (error: unknown) => void,
  splitter: (text: string) => string[] = splitLine,
): SplitPart[] {
  let parts: SplitPart[] | null;
  try {
    parts = validateSplit(text, splitter(text), now);
  } catch (error) {
    onError(error);
    parts = null;
  }
  return parts ?? [{ text, parse: parseEntry(text, now) }];
}
