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
}

export function newEnState(text: string, now: Date): EnState {
  return {
    text,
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
