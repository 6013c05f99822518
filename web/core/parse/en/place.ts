// A place named in the finished title: a capitalised name after "at" ("meet at Green Park
// Cafe") or after "to" following a word of movement ("drive to the Museum of Art"). The name
// itself is read case-sensitively, since its capitals are what tell it from ordinary words.

import { placeAtExclusions, placeToLeadWords } from "./constants";
import { alt, tail, lazyPattern } from "./patterns";

const leadIn = /(?<![\p{L}\p{N}])(at|to)\s+(?:the\s+)?/giu;
const excludedBeforeAt = lazyPattern(`(?<![\\p{L}\\p{N}])(?:${alt(placeAtExclusions)})\\s+$`, "iu");
const movementBeforeTo = lazyPattern(`(?<![\\p{L}\\p{N}])(?:${alt(placeToLeadWords)})\\s+$`, "iu");

const WORD_CHARS = "[\\p{L}\\p{N}_'’&.\\-]";
const nameRun = lazyPattern(`^[A-Z]${WORD_CHARS}*(?:\\s+(?:(?:of|&)\\s+)?(?:[A-Z]${WORD_CHARS}*|\\d+[A-Za-z]?(?![\\p{L}\\p{N}])))*`, "u");
const trailingMarks = /[.'’&-]+$/u;
const possessive = /['’]s(?![\p{L}\p{N}])/u;

const leadWord = /at|to/iu;

export function findEnPlace(title: string): string | null {
  if (!leadWord.test(title)) return null;
  // An exec loop rather than matchAll, which copies the pattern on every call. The pattern
  // never matches an empty string, and nothing else in the loop uses it.
  leadIn.lastIndex = 0;
  for (let m = leadIn.exec(title); m !== null; m = leadIn.exec(title)) {
    const pre = tail(title, m.index);
    const word = (m[1] ?? "").toLowerCase();
    if (word === "at" && excludedBeforeAt().test(pre)) continue;
    if (word === "to" && !movementBeforeTo().test(pre)) continue;
    const run = nameRun().exec(title.slice(m.index + m[0].length));
    if (run === null) continue;
    const name = run[0].replace(trailingMarks, "");
    const length = [...name].length;
    if (!possessive.test(name) && length >= 2 && length <= 40) return name;
  }
  return null;
}
