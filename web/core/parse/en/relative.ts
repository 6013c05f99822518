// Offsets from now: "in 2 hours", "in 1h30m", "in half an hour", "10 minutes from now" give an
// exact moment; "in 3 days", "in 2 weeks", "in 1 month" give a day (still date-only without a
// clock time).

import { daysInMonth, localTime } from "../../days";
import { QTY, WE, WS, cut, findFirst, parseEnNumber, pattern } from "./patterns";
import type { EnState } from "./state";

const MINUTE = 60_000;
const maxDateMs = 8.64e15;

const UNIT = "(?:seconds?|secs?|minutes?|mins?|hours?|hrs?)";
const HOUR_UNIT = "(?:hours?|hrs?|h)(?!\\p{L})";
const MINUTE_UNIT = `(?:minutes?|mins?|m)${WE}`;

const hoursAndMinutes = pattern(`${WS}in\\s+(\\d+)\\s*${HOUR_UNIT}\\s*(?:and\\s+)?(\\d+)\\s*${MINUTE_UNIT}`);
const anHourAndAHalf = pattern(`${WS}in\\s+(?:a|an|one)\\s+hour\\s+and\\s+a\\s+half${WE}`);
const countAndAHalf = pattern(`${WS}in\\s+(${QTY})\\s+and\\s+a\\s+half\\s+hours?${WE}`);
const halfAnHour = pattern(`${WS}in\\s+half\\s+an?\\s+hour${WE}`);
const quarterHour = pattern(`${WS}in\\s+(?:a\\s+)?quarter\\s+(?:of\\s+an\\s+)?hour${WE}`);
const inCountUnit = pattern(`${WS}in\\s+(${QTY})\\s+(${UNIT})${WE}`);
const inShortUnit = pattern(`${WS}in\\s+(\\d+(?:\\.\\d+)?)\\s*([smh])${WE}`);
const countUnitFromNow = pattern(`(${QTY})\\s+(${UNIT})\\s+(?:from\\s+now|later)${WE}`);

const DAY_UNIT = "(?:days?|weeks?|fortnights?|months?)";
const inDays = pattern(`${WS}in\\s+(${QTY})\\s+(${DAY_UNIT})${WE}`);
const daysFromNow = pattern(`(${QTY})\\s+(${DAY_UNIT})\\s+from\\s+(?:now|today)${WE}`);

function unitMs(unit: string): number {
  const first = unit[0]?.toLowerCase();
  return first === "s" ? 1000 : first === "m" ? MINUTE : 60 * MINUTE;
}

/** An offset that still names a representable moment. */
function usable(ms: number | null, now: Date): ms is number {
  return ms !== null && Number.isFinite(ms) && Math.abs(now.getTime() + ms) <= maxDateMs;
}

type OffsetForm = [RegExp, (m: RegExpExecArray) => number | null];

function countTimes(m: RegExpExecArray): number | null {
  const n = parseEnNumber(m[1] ?? "");
  return n === null ? null : Math.round(n * unitMs(m[2] ?? ""));
}

const offsetForms: readonly OffsetForm[] = [
  [hoursAndMinutes, (m) => (Number(m[1]) * 60 + Number(m[2])) * MINUTE],
  [anHourAndAHalf, () => 90 * MINUTE],
  [countAndAHalf, (m) => {
    const n = parseEnNumber(m[1] ?? "");
    return n === null ? null : Math.round((n * 60 + 30) * MINUTE);
  }],
  [halfAnHour, () => 30 * MINUTE],
  [quarterHour, () => 15 * MINUTE],
  [inCountUnit, countTimes],
  [inShortUnit, countTimes],
  [countUnitFromNow, countTimes],
];

function takeExactOffset(s: EnState): boolean {
  for (const [re, value] of offsetForms) {
    const m = findFirst(s.text, re, (m) => usable(value(m), s.now));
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

function takeDayOffset(s: EnState): void {
  for (const re of [inDays, daysFromNow]) {
    const m = findFirst(s.text, re, (m) => dayStep(m, s.now) !== null);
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
