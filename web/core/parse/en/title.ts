// What is left of the line once every recognised phrase is cut out becomes the title: spaces
// and stray punctuation tidied, the request words ("remind me to", "please") dropped, and a
// preposition that lost its object ("call mom at") trimmed.

import { collapseSpaces, isSpaceCode } from "./normalize";
import { cutPolitePrefix } from "./prefix";

const spaceBeforeMark = /\s+(?=[,;.!?])/gu;
const separatorRun = /([,;])(?:\s*[,;])+/gu;
const politeLeadWord = /^(?:to|about|that)\s+/iu;
const plainLeadWord = /^to\s+/iu;
const trailingRemindMe = /[,\s]*,[,\s]*remind\s+me$/iu;
const trailingPlease = /(?:^|[,\s]+)please$/iu;
const danglingPreposition = /\s(?:for|on|at|by|from)$/iu;

/** What may trail a title: blanks, ",", ";", ":", "-", "–" and "—". */
function isTrailingJunk(c: number): boolean {
  return c === 0x2c || c === 0x3b || c === 0x3a || c === 0x2d || c === 0x2013 || c === 0x2014 || isSpaceCode(c);
}

/** What may lead a title: the trailing kind and ".", "!" and "?". */
function isLeadingJunk(c: number): boolean {
  return c === 0x2e || c === 0x21 || c === 0x3f || isTrailingJunk(c);
}

/** What the whole line held, so the title (what is left of it) need not be searched for it. */
export interface TitleHints {
  /** A word every polite prefix holds. */
  prefixWords: boolean;
  /** One of ",", ";", ".", "!" and "?". */
  marks: boolean;
}

/** Whether the text ends with one of the letters (lower case), in either case. */
function endsWithLetter(text: string, letters: string): boolean {
  const last = text.charAt(text.length - 1);
  return last !== "" && letters.includes(last.toLowerCase());
}

/** The text without trailing, then leading junk; blanks count as junk at both ends. */
function strip(text: string): string {
  let end = text.length;
  while (end > 0 && isTrailingJunk(text.charCodeAt(end - 1))) end--;
  let start = 0;
  while (start < end && isLeadingJunk(text.charCodeAt(start))) start++;
  return start === 0 && end === text.length ? text : text.slice(start, end);
}

/** Whether the text begins with one of the letters (lower case), in either case. */
function beginsWithLetter(text: string, letters: string): boolean {
  const first = text.charAt(0);
  return first !== "" && letters.includes(first.toLowerCase());
}

// Each replacement below runs only when a cheap test shows its pattern can match: the line is
// cleaned on every keystroke and most titles need none of them.
export function cleanEnTitle(text: string, polite: boolean, dated: boolean, hints: TitleHints): string {
  let t = collapseSpaces(text);
  if (hints.marks) t = t.replace(spaceBeforeMark, "").replace(separatorRun, "$1");
  t = strip(t);
  const withoutPrefix = hints.prefixWords ? cutPolitePrefix(t) : null;
  if (withoutPrefix !== null) t = withoutPrefix.trim();
  // "to", "about" and "that" begin with a "t" or an "a".
  if (beginsWithLetter(t, polite ? "ta" : "t")) t = t.replace(polite ? politeLeadWord : plainLeadWord, "");
  // "remind me" and "please" both end with an "e".
  if (endsWithLetter(t, "e")) t = t.replace(trailingRemindMe, "").replace(trailingPlease, "");
  t = strip(t);
  if (dated && endsWithLetter(t, "rntym")) t = t.replace(danglingPreposition, "");
  return t;
}
