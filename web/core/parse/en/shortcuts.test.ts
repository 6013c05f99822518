// The cheap tests that let a step skip a line must agree with what they stand for: the
// hand-written blank test with its pattern, and the word test with a plain search of the line.

import { describe, expect, it } from "vitest";
import { parseEnglish } from "./index";
import { collapseSpaces, hasSpaceOtherThanOne } from "./normalize";
import { isDecimal } from "./patterns";
import { mentions, newEnState, wordTest } from "./state";
import { hasTwoNumbers } from "./time";

/** Every text of up to `max` characters drawn from the alphabet. */
function allTexts(alphabet: readonly string[], max: number): string[] {
  let level = [""];
  const all = [""];
  for (let n = 1; n <= max; n++) {
    level = level.flatMap((t) => alphabet.map((ch) => t + ch));
    all.push(...level);
  }
  return all;
}

const now = new Date(2026, 4, 20, 10, 0);

describe("blanks other than one plain space", () => {
  it("finds what the pattern finds, for every UTF-16 code unit alone, doubled and beside a space", () => {
    const pattern = /\s\s|[^\S ]/u;
    for (let c = 0; c <= 0xffff; c++) {
      const ch = String.fromCharCode(c);
      for (const text of [ch, `a${ch}b`, ` ${ch}`, `${ch} `, `${ch}${ch}`]) {
        if (hasSpaceOtherThanOne(text) !== pattern.test(text)) expect.fail(`differs on U+${c.toString(16)} in ${JSON.stringify(text)}`);
      }
    }
  });
});

describe("character loops in place of patterns", () => {
  // Small alphabets, every text up to six characters: each loop meets every order of the
  // characters its pattern tells apart.
  it.each<[string, readonly string[], (text: string) => unknown, (text: string) => unknown]>([
    ["collapseSpaces", ["a", " ", "\t", "\u00a0", "\u3000", "\n"], collapseSpaces, (t) => t.replace(/\s+/gu, " ")],
    ["isDecimal", ["1", "0", ".", "a", " "], isDecimal, (t) => /^\d+(?:\.\d+)?$/.test(t)],
    ["hasTwoNumbers", ["1", "9", "a", " ", "-"], hasTwoNumbers, (t) => /\d\D+\d/.test(t)],
  ])("%s answers as its pattern does", (_name, alphabet, loop, pattern) => {
    for (const text of allTexts(alphabet, 6)) {
      if (loop(text) !== pattern(text)) expect.fail(`differs on ${JSON.stringify(text)}`);
    }
  });
});

describe("word tests", () => {
  // Capitals, the long s, the Kelvin sign and "İ" (which lowers to "i" and a combining dot).
  const lines = [
    "Call Mom every TUESDAY", "pay rent by the end of the month", "3-5pm", "ſunday brunch", "–", "", "a", "weekends only",
    "İn 2 hours FRİ", "\u212Aeep it WEE\u212ALY", "ZOOM at NOON",
  ];
  const tests = [
    ["every", "each"], ["-", "–"], ["end"], ["sun", "mon"], ["month"], ["a"], ["weekend", "week"], ["ends"], ["xyz"],
    ["in "], ["fri"], ["keep", "weekly"], ["i"], ["noon"], ["z"],
  ];

  it("answers as a search of the lower-case line does, asked once or again, line after line", () => {
    for (const line of lines) {
      const s = newEnState(line, now);
      const lower = line.toLowerCase().replace(/\u017f/g, "s");
      for (const words of tests) {
        const expected = words.some((w) => lower.includes(w));
        expect(mentions(s, wordTest(words)), `${words.join("|")} in ${line}`).toBe(expected);
        expect(mentions(s, wordTest([...words])), `again: ${words.join("|")} in ${line}`).toBe(expected);
      }
    }
  });

  it("keeps each line's answers apart while two lines are read in turn", () => {
    const a = newEnState("lunch at noon", now);
    const b = newEnState("dinner at eight", now);
    const lunch = wordTest(["lunch"]);
    expect(mentions(a, lunch)).toBe(true);
    expect(mentions(b, lunch)).toBe(false);
    expect(mentions(a, lunch)).toBe(true);
  });
});

describe("prefixes and lead words skipped by their first letter", () => {
  // The first-letter test must let every spelling through, capitals included.
  it.each([
    ["Remind me to call mom", "call mom"],
    ["HEY can you remind me to call mom", "call mom"],
    ["Don't forget to call mom", "call mom"],
    ["TODO: call mom", "call mom"],
    ["Please remind me about call mom", "call mom"],
    ["Could you remind me that call mom", "call mom"],
    ["tomorrow To call mom", "call mom"],
    ["call mom", "call mom"],
    ["-- call mom", "call mom"],
  ])("%s", (line, title) => {
    expect(parseEnglish(line, now).title).toBe(title);
  });
});
