// What the entry parsers make of one typed line, shared by the Chinese and the English parser.
//
// Field rules every parser's `ParseResult` keeps (tests of both parsers check them):
// - `title`: trimmed; never empty unless the input was blank (then ""). When cleaning leaves
//   nothing, it is the alarm noun of a set-alarm command, else the whole input trimmed.
// - `fireAt`: a Date (local calendar work) or null. Null when nothing datable was found, and
//   null whenever `recurrence` is set unless a relative offset was found too.
// - `timeOfDay`: null when the line names no clock time or used a relative offset. Hours are
//   0..24 (24 = midnight ending the day), English also 25..29 ("tonight at 1"); minute 0..59.
// - `recurrence`: a simple rule only; weekly weekdays ascending, unique, 1..7; everyNDays n >= 2;
//   monthlyDay day 1..31.
// - `confidence`: "none" exactly when `fireAt` and `recurrence` are both null; otherwise "high"
//   when a clock time, a relative offset or a repeat rule was found, else "low".
// - `dateOnly`: only with a `fireAt`, and never with a relative offset, a repeat rule or a clock
//   time. A deadline day is not date-only, except a deadline falling on today once its eve has
//   passed: that is today's item, like a plain date of today (see `isParseDateOnly`).
// - `durationMin`: an integer 1..1439, only together with a `timeOfDay`; else null.
// - `place`: 2..40 code points, a phrase that stands in `title`; else null.
// - `leadMin`: an integer that `normalizeLeadMin` accepts unchanged (0 = no lead); above 0
//   only together with a `timeOfDay`.
// Parsing is pure: no state is kept between calls, and `now` is never modified.

import type { SimpleRecurrenceRule, TimeOfDay } from "../rules/types";

export type { TimeOfDay } from "../rules/types";

export type ParseConfidence = "none" | "low" | "high";

export interface ParseResult {
  title: string;
  fireAt: Date | null;
  timeOfDay: TimeOfDay | null;
  recurrence: SimpleRecurrenceRule | null;
  confidence: ParseConfidence;
  dateOnly: boolean;
  durationMin: number | null;
  place: string | null;
  leadMin: number;
}

export interface ExplicitDate {
  month: number;
  day: number;
  /** Four digits, or null when the line gave none. */
  year: number | null;
}

export interface WeekdayRef {
  /** 1 = Monday .. 7 = Sunday. */
  day: number;
  /** 0 = the coming one, k = k weeks further. */
  nextWeeks: number;
}

export interface WeekendRef {
  /** 0 = this weekend, k = k weekends further. */
  nextWeeks: number;
}

/** The date elements a parser found; every field present, unset ones null. */
export interface DateParts {
  relativeMs: number | null;
  recurrence: SimpleRecurrenceRule | null;
  dayOffset: number | null;
  explicitDate: ExplicitDate | null;
  weekday: WeekdayRef | null;
  weekend: WeekendRef | null;
  time: TimeOfDay | null;
  deadline: boolean;
}

export function emptyDateParts(): DateParts {
  return {
    relativeMs: null,
    recurrence: null,
    dayOffset: null,
    explicitDate: null,
    weekday: null,
    weekend: null,
    time: null,
    deadline: false,
  };
}
