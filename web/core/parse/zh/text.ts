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
const isBlank = (ch: string): boolean => /\s/u.test(ch);

/** Deletes the blanks between the parts of a number phrase ("下午 3 点" reads as "下午3点"). */
export function collapseNumberSpaces(text: string): string {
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

/** Removes runs of the given characters (and blanks when asked) from both ends. */
export function stripEdges(text: string, chars: string, blanks: boolean): string {
  const set = new Set(chars);
  const strip = (ch: string): boolean => set.has(ch) || (blanks && isBlank(ch));
  const cps = [...text];
  let start = 0;
  let end = cps.length;
  while (start < end && strip(cps[start] as string)) start++;
  while (end > start && strip(cps[end - 1] as string)) end--;
  return cps.slice(start, end).join("");
}
