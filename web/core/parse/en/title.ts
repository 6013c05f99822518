// What is left of the line once every recognised phrase is cut out becomes the title: spaces
// and stray punctuation tidied, the request words ("remind me to", "please") dropped, and a
// preposition that lost its object ("call mom at") trimmed.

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

function strip(text: string): string {
  return text.replace(leadingJunk, "").replace(trailingJunk, "").trim();
}

export function cleanEnTitle(text: string, polite: boolean, dated: boolean): string {
  let t = text.replace(spaceRun, " ").replace(spaceBeforeMark, "").replace(separatorRun, "$1");
  t = strip(t);
  const withoutPrefix = cutPolitePrefix(t);
  if (withoutPrefix !== null) t = withoutPrefix.trim();
  t = t.replace(polite ? politeLeadWord : plainLeadWord, "");
  t = strip(t.replace(trailingRemindMe, "").replace(trailingPlease, ""));
  if (dated) t = t.replace(danglingPreposition, "");
  return t;
}
