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
  /** The whole line at the start, in lower case, for the word tests in `mentions`. */
  lower: string;
  /** The letters and digits of `lower`, as `charBits` gives them. */
  lowerBits: number;
  /** Tells this state's remembered `mentions` answers from those of earlier lines. */
  memoStamp: number;
}

export function newEnState(text: string, now: Date): EnState {
  const lower = foldForTests(text);
  return {
    text,
    lower,
    lowerBits: charBits(lower),
    memoStamp: nextMemoStamp(),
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

// Case-insensitive Unicode patterns also match "ſ" (long s) where they ask for "s"; every other
// character that folds to a plain letter lowers to it.
const longS = /\u017f/g;

function foldForTests(text: string): string {
  const lower = text.toLowerCase();
  return lower.includes("\u017f") ? lower.replace(longS, "s") : lower;
}

const digitBit = 1 << 26;

/** One bit per letter a-z, and one for the digits 0-9, that occur in the text. */
function charBits(text: string): number {
  let bits = 0;
  for (let i = 0; i < text.length; i++) {
    const c = text.charCodeAt(i);
    if (c >= 97 && c <= 122) bits |= 1 << (c - 97);
    else if (c >= 48 && c <= 57) bits |= digitBit;
  }
  return bits;
}

const pairSlots = 1024;

function pairSlot(text: string, i: number): number {
  return ((text.charCodeAt(i) * 31) ^ text.charCodeAt(i + 1)) & (pairSlots - 1);
}

/**
 * One bit per slot that some pair of neighbouring characters of one state's `lower` falls in.
 * A word occurs in a text only if each of its pairs has its bit set, so most words that share
 * their letters with the line are turned down without searching it. The one table is filled
 * for whichever state asks, and filled again when another state asks (no allocation per line).
 */
const linePairs = new Int32Array(pairSlots / 32);
let linePairsStamp = 0;

function pairsOf(s: EnState): Int32Array {
  if (linePairsStamp === s.memoStamp) return linePairs;
  linePairs.fill(0);
  const text = s.lower;
  for (let i = 0; i + 1 < text.length; i++) {
    const slot = pairSlot(text, i);
    linePairs[slot >>> 5] = (linePairs[slot >>> 5] as number) | (1 << (slot & 31));
  }
  linePairsStamp = s.memoStamp;
  return linePairs;
}

function hasPairsOf(line: Int32Array, slots: readonly number[]): boolean {
  for (let i = 0; i < slots.length; i++) {
    const slot = slots[i] as number;
    if (((line[slot >>> 5] as number) & (1 << (slot & 31))) === 0) return false;
  }
  return true;
}

/** Words one of which a step's patterns need, with the letters each word needs. */
export interface WordTest {
  readonly words: readonly string[];
  readonly bits: readonly number[];
  /** For each word, the slots of its pairs of neighbouring characters. */
  readonly pairs: ReadonlyArray<readonly number[]>;
  /** The same words always give the same test, so an answer is worked out once per line. */
  readonly id: number;
}

const testsByWords = new Map<string, WordTest>();

/** Words are lower case and hold no spaces beyond those the patterns require. */
export function wordTest(words: readonly string[]): WordTest {
  const key = words.join("\u0000");
  const known = testsByWords.get(key);
  if (known !== undefined) return known;
  const pairs = words.map((w) => Array.from({ length: Math.max(0, w.length - 1) }, (_, i) => pairSlot(w, i)));
  const test = { words, bits: words.map(charBits), pairs, id: testsByWords.size };
  testsByWords.set(key, test);
  return test;
}

// Several steps ask about the same words on one line. Each answer is kept beside the stamp of
// the state it was worked out for; a stamp is never reused while its state may still be read,
// so an answer never leaks from one line to the next. Nothing here is allocated per line.
let memoStamps = new Int32Array(64);
let memoAnswers = new Uint8Array(64);
let lastStamp = 0;

function nextMemoStamp(): number {
  if (lastStamp === 0x7fffffff) {
    memoStamps.fill(0);
    linePairsStamp = 0;
    lastStamp = 0;
  }
  return ++lastStamp;
}

function remembered(s: EnState, id: number): boolean | null {
  return id < memoStamps.length && memoStamps[id] === s.memoStamp ? memoAnswers[id] === 1 : null;
}

function remember(s: EnState, id: number, answer: boolean): boolean {
  if (id >= memoStamps.length) {
    const size = Math.max(id + 1, memoStamps.length * 2);
    const stamps = new Int32Array(size);
    stamps.set(memoStamps);
    const answers = new Uint8Array(size);
    answers.set(memoAnswers);
    memoStamps = stamps;
    memoAnswers = answers;
  }
  memoStamps[id] = s.memoStamp;
  memoAnswers[id] = answer ? 1 : 0;
  return answer;
}

/**
 * Whether any of the words occurs in the line as it was at the start. Steps only ever cut text
 * out (leaving one space), so a word absent at the start never appears later: a step whose
 * every pattern needs one of the words is skipped without scanning the line. Most words are
 * turned down by their letters alone.
 */
export function mentions(s: EnState, test: WordTest): boolean {
  const known = remembered(s, test.id);
  if (known !== null) return known;
  const line = s.lowerBits;
  for (let i = 0; i < test.words.length; i++) {
    const need = test.bits[i] as number;
    if ((need & line) !== need || !hasPairsOf(pairsOf(s), test.pairs[i] as number[])) continue;
    if (s.lower.includes(test.words[i] as string)) return remember(s, test.id, true);
  }
  return remember(s, test.id, false);
}

/** Whether the line held an ASCII digit at the start (the only digits the patterns read). */
export function hasDigit(s: EnState): boolean {
  return (s.lowerBits & digitBit) !== 0;
}
