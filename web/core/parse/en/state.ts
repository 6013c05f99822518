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
}

export function newEnState(text: string, now: Date): EnState {
  const lower = foldForTests(text);
  return {
    text,
    lower,
    lowerBits: charBits(lower),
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

/** Words one of which a step's patterns need, with the letters each word needs. */
export interface WordTest {
  readonly words: readonly string[];
  readonly bits: readonly number[];
}

/** Words are lower case and hold no spaces beyond those the patterns require. */
export function wordTest(words: readonly string[]): WordTest {
  return { words, bits: words.map(charBits) };
}

/**
 * Whether any of the words occurs in the line as it was at the start. Steps only ever cut text
 * out (leaving one space), so a word absent at the start never appears later: a step whose
 * every pattern needs one of the words is skipped without scanning the line. Most words are
 * turned down by their letters alone.
 */
export function mentions(s: EnState, test: WordTest): boolean {
  const line = s.lowerBits;
  for (let i = 0; i < test.words.length; i++) {
    const need = test.bits[i] as number;
    if ((need & line) === need && s.lower.includes(test.words[i] as string)) return true;
  }
  return false;
}

/** Whether the line held an ASCII digit at the start (the only digits the patterns read). */
export function hasDigit(s: EnState): boolean {
  return (s.lowerBits & digitBit) !== 0;
}
