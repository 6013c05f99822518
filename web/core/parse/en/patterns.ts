// Pattern pieces shared by the English steps, and the search-and-cut helpers every step uses.
// All patterns are case-insensitive and Unicode-aware; words are delimited so that a known word
// inside a longer one never matches.

import { hasOwn } from "../../shape";
import { collapseSpaces } from "./normalize";
import { enNumberWords, fullWeekdayNames, hourWords, monthNames, quantityWords, standApartFollowers, weekdayNames } from "./constants";

/** Not preceded by a letter or digit: the start of a word. */
export const WS = "(?<![\\p{L}\\p{N}])";
/** Not followed by a letter or digit: the end of a word. */
export const WE = "(?![\\p{L}\\p{N}])";
/** Not followed by a letter. */
export const NL = "(?!\\p{L})";

const syntaxChars = /[\\^$.*+?()[\]{}|/]/g;

export function alt(words: readonly string[]): string {
  return words.map((w) => w.replace(syntaxChars, "\\$&").replace(/ /g, "\\s+")).join("|");
}

export function pattern(source: string): RegExp {
  return new RegExp(source, "giu");
}

/**
 * A pattern compiled at its first use, the same object from then on. The parser keeps dozens
 * of Unicode-aware patterns; compiling them all while the page loads would hold up the first
 * frame for a parse that comes later, if at all.
 */
export function lazyPattern(source: string, flags = "giu"): () => RegExp {
  let compiled: RegExp | undefined;
  return () => (compiled ??= new RegExp(source, flags));
}

/** A decimal number, "a couple (of)", "a", "an" or a number word from "one" to "ninety". */
export const QTY = `(?:(?<![\\p{N}.])\\d+(?:\\.\\d+)?(?![\\d.])|${WS}(?:a\\s+couple(?:\\s+of)?|an|a|${alt(quantityWords)})(?![\\p{L}\\p{N}-]))`;

/** One or two digits that are not part of a longer number. */
export const D12 = "(?<!\\p{N})\\d{1,2}(?!\\d)";

export const ORD = "(?:st|nd|rd|th)";

export const HOUR_WORD = `(?:${alt(hourWords)})`;

/** A weekday token: a name, an optional dot, not inside a word nor after an apostrophe. */
export const WD_TOKEN = `(?<![\\p{L}\\p{N}'’])(?:${alt(weekdayNames)})(?:\\.(?!\\p{L}))?${WE}`;
export const WD_PLURAL = `(?<![\\p{L}\\p{N}'’])(?:${alt(fullWeekdayNames)})s${WE}`;
const WD_ITEM = `(?:${WD_PLURAL}|${WD_TOKEN})`;
const LIST_SEP = `\\s*(?:,|&|/|\\+|${WS}and${WE})\\s*(?:and\\s+)?`;
export const WD_LIST = `${WD_ITEM}(?:${LIST_SEP}${WD_ITEM})*`;
export const WD_PLURAL_LIST = `${WD_PLURAL}(?:${LIST_SEP}${WD_PLURAL})*`;

export const MONTH = `(?<![\\p{L}\\p{N}'’])(?:${alt(monthNames)})(?:\\.(?!\\p{L}))?${NL}`;

/** "at", "by", "before", "around" or "from" with spaces, or "@": the optional lead of a time. */
export const AT_PREFIX = `(?:${WS}(?:at|by|before|around|from)\\s+|@\\s*)`;

/** Digits, with one dot between digits at most (`/^\d+(?:\.\d+)?$/`). */
export function isDecimal(text: string): boolean {
  let dot = -1;
  for (let i = 0; i < text.length; i++) {
    const c = text.charCodeAt(i);
    if (c === 0x2e && dot === -1 && i > 0) dot = i;
    else if (c < 0x30 || c > 0x39) return false;
  }
  return text.length > 0 && dot !== text.length - 1;
}

/** `parseEnNumber`: a decimal, 2 for "a couple", a number word's value, else null. */
export function parseEnNumber(word: string): number | null {
  const w = collapseSpaces(word.trim().toLowerCase());
  if (isDecimal(w)) return Number(w);
  if (w.startsWith("a couple")) return 2;
  return hasOwn(enNumberWords, w) ? (enNumberWords[w] ?? null) : null;
}

/** The first match of a global pattern that `accept` allows; a refused match resumes one character on. */
export function findFirst(
  text: string,
  re: RegExp,
  accept?: (m: RegExpExecArray, text: string) => boolean,
): RegExpExecArray | null {
  re.lastIndex = 0;
  for (;;) {
    const m = re.exec(text);
    if (m === null) return null;
    if (accept === undefined || accept(m, text)) return m;
    re.lastIndex = m.index + 1;
  }
}

/** The text with the match replaced by one space. */
export function cut(text: string, m: RegExpExecArray): string {
  return text.slice(0, m.index) + " " + text.slice(m.index + m[0].length);
}

export function after(text: string, m: RegExpExecArray): string {
  return text.slice(m.index + m[0].length);
}

const apartFollower = lazyPattern(`(?:(?:${alt(standApartFollowers)})${WE}|@|\\d|[,;])`, "iuy");

/**
 * The few characters before `index`. Checks on what precedes a match look only at the words
 * right before it, so they stay cheap however long the line is.
 */
export function tail(text: string, index: number, size = 64): string {
  return text.slice(Math.max(0, index - size), index);
}

function isSpace(ch: string | undefined): boolean {
  return ch !== undefined && /\s/u.test(ch);
}

/** Nothing but white space comes before `index`. */
export function onlySpaceBefore(text: string, index: number): boolean {
  let i = index;
  while (i > 0 && isSpace(text[i - 1])) i--;
  return i === 0;
}

/** A loose word counts only when it stands apart from the words around it. */
export function standsApart(m: RegExpExecArray, text: string): boolean {
  let i = m.index;
  while (i > 0 && isSpace(text[i - 1])) i--;
  const pre = text[i - 1];
  if (i === 0 || pre === "," || pre === ";") return true;
  let j = m.index + m[0].length;
  while (j < text.length && isSpace(text[j])) j++;
  if (j === text.length) return true;
  const follower = apartFollower();
  follower.lastIndex = j;
  return follower.test(text);
}
