// What is left of the line once every recognised phrase is cut out becomes the title: spaces
// and stray punctuation tidied, the request words ("remind me to", "please") dropped, and a
// preposition that lost its object ("call mom at") trimmed.

import { hasSpaceOtherThanOne } from "./normalize";
import { cutPolitePrefix } from "./prefix";

const spaceRun = /\s+/gu;
const spaceBeforeMark = /\s+(?=[,;.!?])/gu;
const separatorRun = /([,;])(?:\s*[,;])+/gu;
const leadingJunk = /^[\s,.;:!?\-–—]+/u;
const trailingJunk = /[\s,;:\-–—]+$/u;
const politeLeadWord = /^(?:to|about|that)\s+/iu;
const plainLeadWord = /^to\s+/iu;
const trailingRemindMe = /[,\s]*,[,\s]*remind\s+me$/iu;
const trailingPlease = /(?:^|[,\s]+)please$/iu;
const danglingPreposition = /\s(?:for|on|at|by|from)$/iu;

const trailingJunkChar = /[\s,;:\-–—]/u;
const leadingJunkChar = /[\s,.;:!?\-–—]/u;
const markChar = /[,;.!?]/u;

/** Whether the text ends with one of the letters (lower case), in either case. */
function endsWithLetter(text: string, letters: string): boolean {
  const last = text.charAt(text.length - 1);
  return last !== "" && letters.includes(last.toLowerCase());
}

function strip(text: string): string {
  // Each pattern matches exactly when the last (first) character is one of its class.
  const t = trailingJunkChar.test(text.charAt(text.length - 1)) ? text.replace(trailingJunk, "") : text;
  return (leadingJunkChar.test(t.charAt(0)) ? t.replace(leadingJunk, "") : t).trim();
}

/** Whether the text begins with one of the letters (lower case), in either case. */
function beginsWithLetter(text: string, letters: string): boolean {
  const first = text.charAt(0);
  return first !== "" && letters.includes(first.toLowerCase());
}

// Each replacement below runs only when a cheap test shows its pattern can match: the line is
// cleaned on every keystroke and most titles need none of them.
export function cleanEnTitle(text: string, polite: boolean, dated: boolean): string {
  let t = hasSpaceOtherThanOne(text) ? text.replace(spaceRun, " ") : text;
  if (markChar.test(t)) t = t.replace(spaceBeforeMark, "").replace(separatorRun, "$1");
  t = strip(t);
  const withoutPrefix = cutPolitePrefix(t);
  if (withoutPrefix !== null) t = withoutPrefix.trim();
  // "to", "about" and "that" begin with a "t" or an "a".
  if (beginsWithLetter(t, polite ? "ta" : "t")) t = t.replace(polite ? politeLeadWord : plainLeadWord, "");
  // "remind me" and "please" both end with an "e".
  if (endsWithLetter(t, "e")) t = t.replace(trailingRemindMe, "").replace(trailingPlease, "");
  t = strip(t);
  if (dated && endsWithLetter(t, "rntym")) t = t.replace(danglingPreposition, "");
  return t;
}
