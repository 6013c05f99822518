// First step of every English line: one kind of space, and "a.m."/"p.m." written as "am"/"pm"
// so the clock patterns need to know only one spelling.

const spaceRun = /\s+/gu;
const dottedMeridiem = /(?<![\p{L}.])([ap])\. ?m\.?(?!\p{L})/giu;

export function normalizeEnText(text: string): string {
  return text
    .trim()
    .replace(spaceRun, " ")
    .replace(dottedMeridiem, (_m, letter: string) => `${letter.toLowerCase()}m`);
}
