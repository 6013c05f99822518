// First step of every English line: one kind of space, and "a.m."/"p.m." written as "am"/"pm"
// so the clock patterns need to know only one spelling.

const dottedMeridiem = /(?<![\p{L}.])([ap])\. ?m\.?(?!\p{L})/giu;

/** The characters `\s` matches: white space and line ends. */
export function isSpaceCode(c: number): boolean {
  if (c <= 0x20) return c === 0x20 || (c >= 0x09 && c <= 0x0d);
  if (c < 0xa0) return false;
  return (
    c === 0xa0 || c === 0x1680 || (c >= 0x2000 && c <= 0x200a) || c === 0x2028 || c === 0x2029 ||
    c === 0x202f || c === 0x205f || c === 0x3000 || c === 0xfeff
  );
}

/**
 * Whether the text holds white space other than single plain spaces (what `/\s\s|[^\S ]/`
 * finds), read in one pass without the pattern: every line is tested twice.
 */
export function hasSpaceOtherThanOne(text: string): boolean {
  for (let i = 0; i < text.length; i++) {
    const c = text.charCodeAt(i);
    if (c === 0x20) {
      if (i + 1 < text.length && isSpaceCode(text.charCodeAt(i + 1))) return true;
    } else if (isSpaceCode(c)) {
      return true;
    }
  }
  return false;
}

/** The text with every run of white space as one plain space (what `replace(/\s+/gu, " ")` gives). */
export function collapseSpaces(text: string): string {
  let out = "";
  let from = 0;
  for (let i = 0; i < text.length; ) {
    if (!isSpaceCode(text.charCodeAt(i))) {
      i++;
      continue;
    }
    let j = i + 1;
    while (j < text.length && isSpaceCode(text.charCodeAt(j))) j++;
    if (j - i > 1 || text.charCodeAt(i) !== 0x20) {
      out += text.slice(from, i) + " ";
      from = j;
    }
    i = j;
  }
  return from === 0 ? text : out + text.slice(from);
}

export function normalizeEnText(text: string): string {
  // Most lines hold single plain spaces and no dotted "a.m.": each replacement runs only when
  // its pattern can match.
  let t = text.trim();
  if (hasSpaceOtherThanOne(t)) t = collapseSpaces(t);
  if (t.includes(".")) t = t.replace(dottedMeridiem, (_m, letter: string) => `${letter.toLowerCase()}m`);
  return t;
}
