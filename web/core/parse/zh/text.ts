// Cutting recognised phrases out of the working text. A phrase is removed without leaving a
// space, and the next search runs on what is left.

import { collapseAfter, collapseBefore } from "./constants";

export interface Cut {
  /** The match; groups by name and index as the pattern defines them. */
  match: RegExpExecArray;
  /** The text without the match. */
  rest: string;
  /** Where the match was, which is where the text after it now starts. */
  index: number;
}

/** The left-most match of the pattern and the text without it, or null. */
export function cutMatch(text: string, pattern: RegExp): Cut | null {
  pattern.lastIndex = 0;
  const match = pattern.exec(text);
  if (match === null) return null;
  return { match, rest: text.slice(0, match.index) + text.slice(match.index + match[0].length), index: match.index };
}

/** A match that starts exactly at index (the pattern must be sticky). */
export function matchAt(text: string, index: number, sticky: RegExp): RegExpExecArray | null {
  sticky.lastIndex = index;
  return sticky.exec(text);
}

export function cutAt(text: string, index: number, length: number): string {
  return text.slice(0, index) + text.slice(index + length);
}

const collapseBeforeSet = new Set(collapseBefore);
const collapseAfterSet = new Set(collapseAfter);
const isAsciiDigit = (ch: string | undefined): boolean => ch !== undefined && ch >= "0" && ch <= "9";
const blank = /\s/u;
const isBlank = (ch: string): boolean => blank.test(ch);

/** Deletes the blanks between the parts of a number phrase ("下午 3 点" reads as "下午3点"). */
export function collapseNumberSpaces(text: string): string {
  // Most lines have no blank at all and come back as they are.
  if (!blank.test(text)) return text;
  const chars = [...text];
  const out: string[] = [];
  let i = 0;
  while (i < chars.length) {
    const ch = chars[i] as string;
    if (!isBlank(ch)) {
      out.push(ch);
      i++;
      continue;
    }
    let end = i;
    while (end < chars.length && isBlank(chars[end] as string)) end++;
    const before = chars[i - 1];
    const after = chars[end];
    const joins =
      before !== undefined &&
      after !== undefined &&
      (isAsciiDigit(before) || collapseBeforeSet.has(before)) &&
      (isAsciiDigit(after) || collapseAfterSet.has(after));
    if (!joins) out.push(...chars.slice(i, end));
    i = end;
  }
  return out.join("");
}

const edgeSets = new Map<string, ReadonlySet<string>>();

/** The characters of an edge list as a set, built once per list. */
function edgeSet(chars: string): ReadonlySet<string> {
  let set = edgeSets.get(chars);
  if (set === undefined) {
    set = new Set(chars);
    edgeSets.set(chars, set);
  }
  return set;
}

const isHigh = (unit: number): boolean => unit >= 0xd800 && unit <= 0xdbff;
const isLow = (unit: number): boolean => unit >= 0xdc00 && unit <= 0xdfff;

/**
 * Removes runs of the given characters (and blanks when asked) from both ends. Steps over the
 * ends by code point (a lone surrogate counts as one) without splitting the whole text.
 */
export function stripEdges(text: string, chars: string, blanks: boolean): string {
  const set = edgeSet(chars);
  const strip = (ch: string): boolean => set.has(ch) || (blanks && isBlank(ch));
  let start = 0;
  let end = text.length;
  while (start < end) {
    const size = isHigh(text.charCodeAt(start)) && start + 1 < end && isLow(text.charCodeAt(start + 1)) ? 2 : 1;
    if (!strip(text.slice(start, start + size))) break;
    start += size;
  }
  while (end > start) {
    const size = isLow(text.charCodeAt(end - 1)) && end - 2 >= start && isHigh(text.charCodeAt(end - 2)) ? 2 : 1;
    if (!strip(text.slice(end - size, end))) break;
    end -= size;
  }
  return text.slice(start, end);
}
