// Offsets from now: "in 2 hours", "in 1h30m", "in half an hour", "10 minutes from now" give an
// exact moment; "in 3 days", "in 2 weeks", "in 1 month" give a day (still date-only without a
// clock time).

import { daysInMonth, localTime } from "../../days";
import { QTY, WE, WS, cut, findFirst, parseEnNumber, lazyPattern } from "./patterns";
import { hasDigit, mentions, wordTest, type EnState, type WordTest } from "./state";

const MINUTE = 60_000;
const maxDateMs = 8.64e15;

const UNIT = "(?:seconds?|secs?|minutes?|mins?|hours?|hrs?)";
const HOUR_UNIT = "(?:hours?|hrs?|h)(?!\\p{L})";
const MINUTE_UNIT = `(?:minutes?|mins?|m)${WE}`;

const hoursAndMinutes = lazyPattern(`${WS}in\\s+(\\d+)\\s*${HOUR_UNIT}\\s*(?:and\\s+)?(\\d+)\\s*${MINUTE_UNIT}`);
const anHourAndAHalf = lazyPattern(`${WS}in\\s+(?:a|an|one)\\s+hour\\s+and\\s+a\\s+half${WE}`);
const countAndAHalf = lazyPattern(`${WS}in\\s+(${QTY})\\s+and\\s+a\\s+half\\s+hours?${WE}`);
const halfAnHour = lazyPattern(`${WS}in\\s+half\\s+an?\\s+hour${WE}`);
const quarterHour = lazyPattern(`${WS}in\\s+(?:a\\s+)?quarter\\s+(?:of\\s+an\\s+)?hour${WE}`);
const inCountUnit = lazyPattern(`${WS}in\\s+(${QTY})\\s+(${UNIT})${WE}`);
const inShortUnit = lazyPattern(`${WS}in\\s+(\\d+(?:\\.\\d+)?)\\s*([smh])${WE}`);
const countUnitFromNow = lazyPattern(`(${QTY})\\s+(${UNIT})\\s+(?:from\\s+now|later)${WE}`);

const DAY_UNIT = "(?:days?|weeks?|fortnights?|months?)";
const inDays = lazyPattern(`${WS}in\\s+(${QTY})\\s+(${DAY_UNIT})${WE}`);
const daysFromNow = lazyPattern(`(${QTY})\\s+(${DAY_UNIT})\\s+from\\s+(?:now|today)${WE}`);

function unitMs(unit: string): number {
  const first = unit[0]?.toLowerCase();
  return first === "s" ? 1000 : first === "m" ? MINUTE : 60 * MINUTE;
}

/** An offset that still names a representable moment. */
function usable(ms: number | null, now: Date): ms is number {
  return ms !== null && Number.isFinite(ms) && Math.abs(now.getTime() + ms) <= maxDateMs;
}

/** A cheap test that each form's pattern can match: never false where the pattern would match. */
type OffsetForm = [() => RegExp, (m: RegExpExecArray) => number | null, (s: EnState) => boolean];

const inWord = wordTest(["in "]);
const quarterWord = wordTest(["quarter"]);

function countTimes(m: RegExpExecArray): number | null {
  const n = parseEnNumber(m[1] ?? "");
  return n === null ? null : Math.round(n * unitMs(m[2] ?? ""));
}

const halfWord = wordTest(["half"]);
const unitWords = wordTest(["sec", "min", "hour", "hr"]);
const hWord = wordTest(["h"]);
const mWord = wordTest(["m"]);
const shortUnitWords = wordTest(["s", "m", "h"]);
const laterWords = wordTest(["from", "later"]);

/** "in " and a digit: the forms that count in digits after "in". */
const inDigits = (s: EnState): boolean => hasDigit(s) && mentions(s, inWord);

const offsetForms: readonly OffsetForm[] = [
  [hoursAndMinutes, (m) => (Number(m[1]) * 60 + Number(m[2])) * MINUTE, (s) => inDigits(s) && mentions(s, hWord) && mentions(s, mWord)],
  [anHourAndAHalf, () => 90 * MINUTE, (s) => mentions(s, inWord) && mentions(s, halfWord)],
  [countAndAHalf, (m) => {
    const n = parseEnNumber(m[1] ?? "");
    return n === null ? null : Math.round((n * 60 + 30) * MINUTE);
  }, (s) => mentions(s, inWord) && mentions(s, halfWord)],
  [halfAnHour, () => 30 * MINUTE, (s) => mentions(s, inWord) && mentions(s, halfWord)],
  [quarterHour, () => 15 * MINUTE, (s) => mentions(s, inWord) && mentions(s, quarterWord)],
  [inCountUnit, countTimes, (s) => mentions(s, inWord) && mentions(s, unitWords)],
  [inShortUnit, countTimes, (s) => inDigits(s) && mentions(s, shortUnitWords)],
  [countUnitFromNow, countTimes, (s) => mentions(s, laterWords) && mentions(s, unitWords)],
];

/** Every exact offset needs "in " or, written after the amount, "from now" or "later". */
const offsetLead = wordTest(["in ", "from", "later"]);

function takeExactOffset(s: EnState): boolean {
  if (!mentions(s, offsetLead)) return false;
  for (const [re, value, may] of offsetForms) {
    if (!may(s)) continue;
    const m = findFirst(s.text, re(), (m) => usable(value(m), s.now));
    if (m !== null) {
      s.parts.relativeMs = value(m);
      s.text = cut(s.text, m);
      return true;
    }
  }
  return false;
}

interface DayStep {
  dayOffset: number | null;
  month: { year: number; month: number; day: number } | null;
}

function dayStep(m: RegExpExecArray, now: Date): DayStep | null {
  const n = parseEnNumber(m[1] ?? "");
  if (n === null || !Number.isInteger(n)) return null;
  const unit = (m[2] ?? "").toLowerCase();
  if (unit.startsWith("month")) {
    const first = new Date(localTime(now.getFullYear(), now.getMonth() + n, 1, 12));
    if (!Number.isFinite(first.getTime())) return null;
    const year = first.getFullYear();
    const month = first.getMonth() + 1;
    return { dayOffset: null, month: { year, month, day: Math.min(now.getDate(), daysInMonth(year, month)) } };
  }
  const days = unit.startsWith("day") ? n : unit.startsWith("week") ? 7 * n : 14 * n;
  const target = localTime(now.getFullYear(), now.getMonth(), now.getDate() + days, 12);
  return Number.isFinite(target) && Math.abs(target) <= maxDateMs ? { dayOffset: days, month: null } : null;
}

const dayOffsetForms: ReadonlyArray<[() => RegExp, WordTest]> = [
  [inDays, inWord],
  [daysFromNow, wordTest(["from"])],
];

const dayUnitWords = wordTest(["day", "week", "fortnight", "month"]);

function takeDayOffset(s: EnState): void {
  if (!mentions(s, dayUnitWords)) return;
  for (const [re, words] of dayOffsetForms) {
    if (!mentions(s, words)) continue;
    const m = findFirst(s.text, re(), (m) => dayStep(m, s.now) !== null);
    const step = m === null ? null : dayStep(m, s.now);
    if (m === null || step === null) continue;
    s.text = cut(s.text, m);
    if (step.month !== null) s.parts.explicitDate = step.month;
    else s.parts.dayOffset = step.dayOffset;
    return;
  }
}

export function takeEnRelative(s: EnState): void {
  if (!takeExactOffset(s)) takeDayOffset(s);
}
