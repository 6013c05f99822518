// First step of every English line: one kind of space, and "a.m."/"p.m." written as "am"/"pm"
// so the clock patterns need to know only one spelling.

const spaceRun = /\s+/gu;
const dottedMeridiem = /(?<![\p{L}.])([ap])\. ?m\.?(?!\p{L})/giu;

const spaceOtherThanOne = /\s\s|[^\S ]/u;

export function normalizeEnText(text: string): string {
  // Most lines hold single plain spaces and no dotted "a.m.": each replacement runs only when
  // its pattern can match.
  let t = text.trim();
  if (spaceOtherThanOne.test(t)) t = t.replace(spaceRun, " ");
  if (t.includes(".")) t = t.replace(dottedMeridiem, (_m, letter: string) => `${letter.toLowerCase()}m`);
  return t;
}
