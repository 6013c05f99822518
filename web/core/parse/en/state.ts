// The working state the English steps read and write while one line is parsed. It lives only
// for one call of `parseEnglish`; nothing outside the parser sees it.

import type { DateParts, TimeOfDay } from "../types";
import { emptyDateParts } from "../types";
import type { PeriodKey } from "./constants";

export interface EnState {
  /** The text still to be read; recognised phrases are replaced by one space. */
  text: string;
  now: Date;
  polite: boolean;
  alarmNoun: string | null;
  parts: DateParts;
  /** From "on the 15th": the day of the month, resolved by its own rule. */
  dayOfMonth: number | null;
  /** A default clock time from "end of week" or "after lunch", used when no clock time is read. */
  namedTime: TimeOfDay | null;
  periodKey: PeriodKey | null;
  /** "every morning": the period word that follows counts even where it would not stand apart. */
  everyPeriod: boolean;
  /** The hour written with a period word ("9 tonight", "7 in the morning"). */
  hourWordPair: TimeOfDay | null;
  /** `now` while a bare hour may be read as afternoon by the clock now, else null. */
  nowForAmPm: Date | null;
  durationMin: number | null;
  leadMin: number;
  /** The whole line at the start, for the word tests in `mentions` and the digit tests. */
  line: string;
  /** Whether `line` holds an ASCII digit; read with the words. */
  digit: boolean;
  /** One bit per known word that occurs in `line` in lower case, filled by the first `mentions`. */
  found: Int32Array | null;
  /** How many words were known when `found` was filled. */
  foundWords: number;
}

export function newEnState(text: string, now: Date): EnState {
  return {
    text,
    line: text,
    digit: false,
    found: null,
    foundWords: 0,
    now,
    polite: false,
    alarmNoun: null,
    parts: emptyDateParts(),
    dayOfMonth: null,
    namedTime: null,
    periodKey: null,
    everyPeriod: false,
    hourWordPair: null,
    nowForAmPm: null,
    durationMin: null,
    leadMin: 0,
  };
}

/** A day element is already known (day offset, weekday, weekend or calendar date). */
export function hasDay(s: EnState): boolean {
  const p = s.parts;
  return p.dayOffset !== null || p.weekday !== null || p.weekend !== null || p.explicitDate !== null;
}

// The words are found in the line as it would read in lower case. Case-insensitive Unicode
// patterns also match "ſ" (long s) where they ask for "s", and the Kelvin sign lowers to "k":
// the automaton reads both, and capitals, as the letters they stand for. The one character
// whose lower case is longer, "İ" ("i" and a combining dot), sends the line through
// `toLowerCase` first.
const longS = /\u017f/g;
const dottedCapitalI = "\u0130";

function foldForTests(text: string): string {
  const lower = text.toLowerCase();
  return lower.includes("\u017f") ? lower.replace(longS, "s") : lower;
}

/** Words one of which a step's patterns need. */
export interface WordTest {
  readonly words: readonly string[];
  /** Where the test's words sit in a line's `found` bits: word index over 32 ... */
  readonly slots: readonly number[];
  /** ... and, at the same place, the bits of its words in that slot. */
  readonly masks: readonly number[];
  /** The test holds the empty word, which every line holds. */
  readonly empty: boolean;
}

// Every word any test asks about, in the order first asked. A line is read once, by an automaton
// over all of them, and each test is then answered from the bits of the words found.
const knownWords: string[] = [];
const wordIndex = new Map<string, number>();
const testsByWords = new Map<string, WordTest>();

/** Words are lower case and hold no spaces beyond those the patterns require. */
export function wordTest(words: readonly string[]): WordTest {
  const key = words.join("\u0000");
  const known = testsByWords.get(key);
  if (known !== undefined) return known;
  const bySlot = new Map<number, number>();
  for (const w of words) {
    let index = wordIndex.get(w);
    if (index === undefined) {
      index = knownWords.length;
      knownWords.push(w);
      wordIndex.set(w, index);
    }
    bySlot.set(index >>> 5, (bySlot.get(index >>> 5) ?? 0) | (1 << (index & 31)));
  }
  // The empty word occurs in every line; it has no place in the automaton.
  const empty = words.includes("");
  const test = { words, slots: [...bySlot.keys()], masks: [...bySlot.values()], empty };
  testsByWords.set(key, test);
  return test;
}

/**
 * A search automaton over the known words (one state per prefix of a word; a move for every
 * state and character class, failures already followed), rebuilt when a test brings new words.
 */
interface Automaton {
  words: number;
  /** Character class of each UTF-16 code unit; 0 for a unit no word holds. */
  classOf: Uint16Array;
  classes: number;
  /**
   * The move from a state by a class, at `step[row + class]` where `row` is the state times
   * `classes`: the next state's row, times two, plus one when some word ends there.
   */
  step: Int32Array;
  /** The words that end at each state: `ends[endStart[state] .. endStart[state + 1]]`. */
  endStart: Int32Array;
  ends: Int32Array;
}

let automaton: Automaton | null = null;

function buildAutomaton(): Automaton {
  const classOf = new Uint16Array(0x10000);
  let classes = 1;
  for (const w of knownWords) {
    for (let i = 0; i < w.length; i++) {
      const c = w.charCodeAt(i);
      if (classOf[c] === 0) classOf[c] = classes++;
    }
  }
  for (let c = 0x61; c <= 0x7a; c++) classOf[c - 0x20] = classOf[c] as number;
  classOf[0x17f] = classOf[0x73] as number;
  classOf[0x212a] = classOf[0x6b] as number;
  // The trie, with moves only along the words.
  const moves: Map<number, number>[] = [new Map()];
  const endsAt: number[][] = [[]];
  knownWords.forEach((w, index) => {
    if (w === "") return;
    let state = 0;
    for (let i = 0; i < w.length; i++) {
      const cls = classOf[w.charCodeAt(i)] as number;
      let to = (moves[state] as Map<number, number>).get(cls);
      if (to === undefined) {
        to = moves.length;
        moves.push(new Map());
        endsAt.push([]);
        (moves[state] as Map<number, number>).set(cls, to);
      }
      state = to;
    }
    (endsAt[state] as number[]).push(index);
  });
  // Breadth first: each state's failure is already complete when the state is reached, so its
  // missing moves and the words ending at it are copied from there.
  const count = moves.length;
  const next = new Int32Array(count * classes);
  const fail = new Int32Array(count);
  const order: number[] = [0];
  for (let k = 0; k < order.length; k++) {
    const state = order[k] as number;
    for (let cls = 0; cls < classes; cls++) {
      const to = (moves[state] as Map<number, number>).get(cls);
      if (to === undefined) {
        next[state * classes + cls] = state === 0 ? 0 : (next[(fail[state] as number) * classes + cls] as number);
        continue;
      }
      next[state * classes + cls] = to;
      fail[to] = state === 0 ? 0 : (next[(fail[state] as number) * classes + cls] as number);
      if (fail[to] !== 0) (endsAt[to] as number[]).push(...(endsAt[fail[to] as number] as number[]));
      order.push(to);
    }
  }
  const endStart = new Int32Array(count + 1);
  const ends: number[] = [];
  for (let state = 0; state < count; state++) {
    endStart[state] = ends.length;
    ends.push(...(endsAt[state] as number[]));
  }
  endStart[count] = ends.length;
  const step = new Int32Array(count * classes);
  for (let i = 0; i < step.length; i++) {
    const to = next[i] as number;
    step[i] = to * classes * 2 + ((endStart[to + 1] as number) > (endStart[to] as number) ? 1 : 0);
  }
  return { words: knownWords.length, classOf, classes, step, endStart, ends: Int32Array.from(ends) };
}

/** One pass of the automaton over the line: the bits of every known word it holds, and its digits. */
function readLine(s: EnState): void {
  if (automaton === null || automaton.words !== knownWords.length) automaton = buildAutomaton();
  const { classOf, classes, step, endStart, ends } = automaton;
  const found = new Int32Array((knownWords.length + 31) >>> 5);
  const text = s.line.includes(dottedCapitalI) ? foldForTests(s.line) : s.line;
  let digit = false;
  let row = 0;
  for (let i = 0; i < text.length; i++) {
    const c = text.charCodeAt(i);
    if (c >= 48 && c <= 57) digit = true;
    const move = step[row + (classOf[c] as number)] as number;
    row = move >>> 1;
    if ((move & 1) === 0) continue;
    const state = row / classes;
    for (let e = endStart[state] as number, stop = endStart[state + 1] as number; e < stop; e++) {
      const index = ends[e] as number;
      found[index >>> 5] = (found[index >>> 5] as number) | (1 << (index & 31));
    }
  }
  s.found = found;
  s.foundWords = knownWords.length;
  s.digit = digit;
}

/**
 * Whether any of the words occurs in the line as it was at the start. Steps only ever cut text
 * out (leaving one space), so a word absent at the start never appears later: a step whose
 * every pattern needs one of the words is skipped without scanning the line. The line is read
 * once for all tests, on the first question.
 */
export function mentions(s: EnState, test: WordTest): boolean {
  if (s.found === null || s.foundWords !== knownWords.length) readLine(s);
  const found = s.found as Int32Array;
  for (let i = 0; i < test.slots.length; i++) {
    if (((found[test.slots[i] as number] as number) & (test.masks[i] as number)) !== 0) return true;
  }
  return test.empty;
}

/** Whether the line held an ASCII digit at the start (the only digits the patterns read). */
export function hasDigit(s: EnState): boolean {
  if (s.found === null) readLine(s);
  return s.digit;
}
