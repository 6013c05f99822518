// Calendar dates ("2025-05-21", "May 21st", "the 21st of May", "5/21"), holidays ("on
// Christmas") and a bare day of the month ("on the 15th"). A date whose day does not exist in
// its month (4/31, Feb 30) is not a date: it stays in the title rather than sliding into the
// next month.

import { prefersMonthFirst } from "../../../locale";
import { isPossibleMonthDay } from "../resolveDate";
import type { ExplicitDate } from "../types";
import { expandYear, monthOfName } from "./constants";
import { DEADLINE } from "./days";
import { D12, MONTH, ORD, WE, WS, after, cut, findFirst, onlySpaceBefore, lazyPattern } from "./patterns";
import { hasDay, hasDigit, mentions, wordTest, type EnState, type WordTest } from "./state";

const LEAD = `${DEADLINE}(?:${WS}on\\s+)?`;
/** A day number standing alone: not inside a word, a clock time or another date. */
const DAY = "(?<![\\p{L}\\p{N}:./])\\d{1,2}(?!\\d)";

const isoDate = lazyPattern(`${LEAD}(?<![\\p{L}\\p{N}])(\\d{4})-(\\d{1,2})-(\\d{1,2})(?![\\d-])`);
const monthFirstDate = lazyPattern(`${LEAD}(${MONTH})\\s+(${D12})(?:${ORD})?(?:,\\s*(\\d{4}))?(?![\\p{L}\\p{N}:])`);
const dayFirstDate = lazyPattern(`${LEAD}(?:${WS}the\\s+)?(${DAY})(?:${ORD})?\\s+(?:of\\s+)?(${MONTH})(?:,\\s*(\\d{4}))?(?![\\p{N}:])`);
const slashDate = lazyPattern(`${LEAD}(${DAY})/(\\d{1,2})(?:/(\\d{4}|\\d{2}))?(?![\\p{N}/])`);

const fractions = new Set(["1/2", "1/3", "1/4", "2/3", "3/4", "24/7"]);

const holiday = lazyPattern(
  `(?:${WS}(by|before|until)|${WS}on)\\s+(?:${WS}the\\s+)?` +
    `(?:((?:christmas|xmas)\\s+eve)|((?:christmas|xmas)(?:\\s+day)?)|(new\\s+year(?:['’]?s)?\\s+eve)|(new\\s+year(?:['’]?s)?(?:\\s+day)?)|(halloween)|(valentine(?:['’]?s)?(?:\\s+day)?))${WE}`,
);
const holidayDates: ReadonlyArray<[number, number]> = [
  [12, 24],
  [12, 25],
  [12, 31],
  [1, 1],
  [10, 31],
  [2, 14],
];

const bareDayOfMonth = lazyPattern(
  `(?:${WS}(by|before|due|until)\\s+)?(?:${WS}(on)\\s+)?(?:${WS}(the)\\s+)?(${DAY})${ORD}${WE}(?!\\s+of${WE})`,
);
const endOfTheDayPhrase = /^\s*(?:$|[,;:@]|at(?![\p{L}\p{N}])|\d)/iu;

type DateReader = (m: RegExpExecArray) => ExplicitDate | null;

function checked(month: number, day: number, year: number | null): ExplicitDate | null {
  return isPossibleMonthDay(month, day, year) ? { month, day, year } : null;
}

function yearOf(digits: string | undefined): number | null {
  return digits === undefined ? null : expandYear(digits);
}

const readIso: DateReader = (m) => checked(Number(m[3]), Number(m[4]), Number(m[2]));
const readMonthFirst: DateReader = (m) => checked(monthOfName(m[2] ?? "") ?? 0, Number(m[3]), yearOf(m[4]));
const readDayFirst: DateReader = (m) => checked(monthOfName(m[3] ?? "") ?? 0, Number(m[2]), yearOf(m[4]));

const readSlash: DateReader = (m) => {
  const slash = m[4] === undefined ? `${m[2]}/${m[3]}` : null;
  if (slash !== null && fractions.has(slash)) return null;
  const a = Number(m[2]);
  const b = Number(m[3]);
  const year = yearOf(m[4]);
  const [month, day] = prefersMonthFirst() ? [a, b] : [b, a];
  return checked(month, day, year) ?? checked(day, month, year);
};

/** Every month name begins with one of these. */
const monthStems = wordTest(["jan", "feb", "mar", "apr", "may", "jun", "jul", "aug", "sep", "oct", "nov", "dec"]);

/** Each form with the words one of which it needs (every form also needs a digit). */
const dateForms: ReadonlyArray<[() => RegExp, DateReader, WordTest]> = [
  [isoDate, readIso, wordTest(["-"])],
  [monthFirstDate, readMonthFirst, monthStems],
  [dayFirstDate, readDayFirst, monthStems],
  [slashDate, readSlash, wordTest(["/"])],
];

function takeCalendarDate(s: EnState): boolean {
  if (!hasDigit(s)) return false;
  for (const [re, read, words] of dateForms) {
    if (!mentions(s, words)) continue;
    const m = findFirst(s.text, re(), (m) => read(m) !== null);
    const date = m === null ? null : read(m);
    if (m === null || date === null) continue;
    s.parts.explicitDate = date;
    if (m[1] !== undefined) s.parts.deadline = true;
    s.text = cut(s.text, m);
    return true;
  }
  return false;
}

const holidayWords = wordTest(["christmas", "xmas", "new", "halloween", "valentine"]);

function takeHoliday(s: EnState): boolean {
  if (!mentions(s, holidayWords)) return false;
  const m = findFirst(s.text, holiday());
  if (m === null) return false;
  const index = [2, 3, 4, 5, 6, 7].findIndex((g) => m[g] !== undefined);
  const [month, day] = holidayDates[index] ?? [1, 1];
  s.parts.explicitDate = { month, day, year: null };
  if (m[1] !== undefined) s.parts.deadline = true;
  s.text = cut(s.text, m);
  return true;
}

function acceptBareDay(m: RegExpExecArray, text: string): boolean {
  const day = Number(m[4]);
  if (day < 1 || day > 31) return false;
  if (m[1] !== undefined || m[2] !== undefined) return true;
  if (m[3] === undefined) return false;
  return onlySpaceBefore(text, m.index) || endOfTheDayPhrase.test(after(text, m));
}

/** A day number with its ordinal ending ("15th"), which the pattern needs. */
const numberedDay = wordTest(Array.from({ length: 10 }, (_, d) => ["st", "nd", "rd", "th"].map((end) => `${d}${end}`)).flat());

function takeBareDayOfMonth(s: EnState): void {
  if (!mentions(s, numberedDay)) return;
  const m = findFirst(s.text, bareDayOfMonth(), acceptBareDay);
  if (m === null) return;
  s.dayOfMonth = Number(m[4]);
  if (m[1] !== undefined) s.parts.deadline = true;
  s.text = cut(s.text, m);
}

/** Calendar dates, then holidays, then a bare day of the month; a repeat rule does not prevent them. */
export function takeEnDates(s: EnState): void {
  if (hasDay(s)) return;
  if (takeCalendarDate(s)) return;
  if (takeHoliday(s)) return;
  takeBareDayOfMonth(s);
}
