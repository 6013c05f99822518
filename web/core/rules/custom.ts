// Custom repeat rules: the subset of iCalendar recurrence rules the phone edition writes for
// repeats the simple forms cannot express. The desktop never creates one; it keeps series that
// arrive by sync or backup running. The series start (the task's `plannedAt`) is not part of the
// rule: its day is the first instance and its time of day every instance's time.

import {
  civilFromDay,
  dayFromCivil,
  daysInMonth,
  isoWeekday,
  midnightOf,
  toMs,
  weekStartOf,
  type CalendarDay,
} from "../days";
import { atTimeOfDay, isTimeValue, isUsableTimeOfDay, rolloverDays } from "./calendar";
import type {
  CustomRecurrenceRule,
  CustomRuleEnd,
  CustomRuleUnit,
  CustomWeekdayEntry,
  Moment,
  RecurrenceRule,
  TimeOfDay,
} from "./types";
import { hasOwn, isPlainObject } from "../shape";

/** Every search gives up after this many periods. */
export const maxPeriods = 4000;

export const customRuleUnits: readonly CustomRuleUnit[] = ["day", "week", "month", "year"];

// ---- validation

function isIntIn(value: unknown, lo: number, hi: number): value is number {
  return typeof value === "number" && Number.isInteger(value) && value >= lo && value <= hi;
}

function isWeekdayEntry(value: unknown): value is CustomWeekdayEntry {
  return isPlainObject(value) && isIntIn(value.day, 1, 7) && isIntIn(value.nth, -53, 53);
}

const isMonthDay = (v: unknown): boolean => isIntIn(v, -31, 31) && v !== 0;
const isMonth = (v: unknown): boolean => isIntIn(v, 1, 12);
const isSetPosition = (v: unknown): boolean => isIntIn(v, -366, 366) && v !== 0;

/** Absent, or a non-empty list whose every item passes. */
function optionalList(obj: Record<string, unknown>, key: string, test: (v: unknown) => boolean): boolean {
  if (!hasOwn(obj, key)) return true;
  const list = obj[key];
  return Array.isArray(list) && list.length > 0 && list.every(test);
}

function isValidEnd(value: unknown): value is CustomRuleEnd {
  if (!isPlainObject(value)) return false;
  const hasUntil = hasOwn(value, "until");
  const hasCount = hasOwn(value, "count");
  if (hasUntil && !hasCount) return isTimeValue(value.until);
  if (hasCount && !hasUntil) return isIntIn(value.count, 1, 100000);
  return false;
}

export function isValidCustomRule(value: unknown): value is CustomRecurrenceRule {
  if (!isPlainObject(value) || !hasOwn(value, "freq") || !hasOwn(value, "unit") || !hasOwn(value, "interval")) return false;
  if (value.freq !== "custom") return false;
  if (!(customRuleUnits as readonly unknown[]).includes(value.unit) || !isIntIn(value.interval, 1, 1000)) return false;
  if (!optionalList(value, "weekdays", isWeekdayEntry)) return false;
  if (!optionalList(value, "monthDays", isMonthDay)) return false;
  if (!optionalList(value, "months", isMonth)) return false;
  if (!optionalList(value, "setPositions", isSetPosition)) return false;
  if (hasOwn(value, "weekStart") && !isIntIn(value.weekStart, 1, 7)) return false;
  if (hasOwn(value, "dateOnly") && typeof value.dateOnly !== "boolean") return false;
  return !hasOwn(value, "end") || isValidEnd(value.end);
}

/**
 * A valid custom rule rebuilt from its known keys only, in the canonical key order; null when
 * the value is not a valid custom rule.
 */
export function copyCustomRule(value: unknown): CustomRecurrenceRule | null {
  if (!isValidCustomRule(value)) return null;
  const rule: CustomRecurrenceRule = { freq: "custom", unit: value.unit, interval: value.interval };
  if (value.weekdays !== undefined) rule.weekdays = value.weekdays.map((e) => ({ day: e.day, nth: e.nth }));
  if (value.monthDays !== undefined) rule.monthDays = [...value.monthDays];
  if (value.months !== undefined) rule.months = [...value.months];
  if (value.setPositions !== undefined) rule.setPositions = [...value.setPositions];
  if (value.weekStart !== undefined) rule.weekStart = value.weekStart;
  if (value.dateOnly !== undefined) rule.dateOnly = value.dateOnly;
  if (value.end !== undefined) rule.end = "until" in value.end ? { until: value.end.until } : { count: value.end.count };
  return rule;
}

export function isDateOnlyRule(rule: RecurrenceRule | null | undefined): boolean {
  return rule != null && rule.freq === "custom" && rule.dateOnly === true;
}

// ---- candidates of one period

/** A run of consecutive calendar days, both ends included. */
export interface DayRange {
  first: CalendarDay;
  last: CalendarDay;
}

/** month 1 to 12. */
export function datesOfMonth(year: number, month: number): DayRange {
  const first = dayFromCivil(year, month, 1);
  return { first, last: first + daysInMonth(year, month) - 1 };
}

export function datesOfYear(year: number): DayRange {
  return { first: dayFromCivil(year, 1, 1), last: dayFromCivil(year, 12, 31) };
}

/** Positive values count from the 1st, negative ones from the last day; missing days drop out. */
export function resolveMonthDays(year: number, month: number, values: readonly number[]): CalendarDay[] {
  const length = daysInMonth(year, month);
  const first = dayFromCivil(year, month, 1);
  const out: CalendarDay[] = [];
  for (const v of values) {
    const d = v > 0 ? v : length + v + 1;
    if (d >= 1 && d <= length) out.push(first + d - 1);
  }
  return out;
}

/** Per entry: every such weekday of the range (nth 0), the nth one, or the nth from the end. */
export function pickWeekdays(dates: DayRange, entries: readonly CustomWeekdayEntry[]): CalendarDay[] {
  const out: CalendarDay[] = [];
  for (const e of entries) {
    const firstMatch = dates.first + ((e.day - isoWeekday(dates.first) + 7) % 7);
    if (firstMatch > dates.last) continue;
    const lastMatch = firstMatch + 7 * Math.floor((dates.last - firstMatch) / 7);
    if (e.nth === 0) {
      for (let d = firstMatch; d <= lastMatch; d += 7) out.push(d);
    } else {
      const d = e.nth > 0 ? firstMatch + 7 * (e.nth - 1) : lastMatch + 7 * (e.nth + 1);
      if (d >= firstMatch && d <= lastMatch) out.push(d);
    }
  }
  return out;
}

export function monthCandidates(
  rule: CustomRecurrenceRule,
  year: number,
  month: number,
  start: CalendarDay,
): CalendarDay[] {
  const byMonthDay = rule.monthDays === undefined ? null : resolveMonthDays(year, month, rule.monthDays);
  const byWeekday = rule.weekdays === undefined ? null : pickWeekdays(datesOfMonth(year, month), rule.weekdays);
  if (byMonthDay !== null && byWeekday !== null) return byMonthDay.filter((d) => byWeekday.includes(d));
  if (byMonthDay !== null) return byMonthDay;
  if (byWeekday !== null) return byWeekday;
  return resolveMonthDays(year, month, [civilFromDay(start).day]);
}

export function uniqueSortedDates(dates: readonly CalendarDay[]): CalendarDay[] {
  return [...new Set(dates)].sort((a, b) => a - b);
}

export function inRuleMonths(rule: CustomRecurrenceRule, date: CalendarDay): boolean {
  return rule.months === undefined || rule.months.includes(civilFromDay(date).month);
}

function weekStartDay(rule: CustomRecurrenceRule): number {
  return rule.weekStart ?? 1;
}

function rawPeriodCandidates(rule: CustomRecurrenceRule, start: CalendarDay, p: number): CalendarDay[] {
  const k = p * rule.interval;
  const s = civilFromDay(start);
  switch (rule.unit) {
    case "day": {
      const date = start + k;
      const weekdayOk = rule.weekdays === undefined || rule.weekdays.some((e) => e.day === isoWeekday(date));
      if (!weekdayOk) return [];
      if (rule.monthDays === undefined) return [date];
      const c = civilFromDay(date);
      return resolveMonthDays(c.year, c.month, rule.monthDays).includes(date) ? [date] : [];
    }
    case "week": {
      const ws = weekStartDay(rule);
      const weekFirst = weekStartOf(start, ws) + 7 * k;
      const days = rule.weekdays === undefined ? [isoWeekday(start)] : rule.weekdays.map((e) => e.day);
      return days.map((day) => weekFirst + ((day - ws + 7) % 7));
    }
    case "month": {
      const total = s.month - 1 + k;
      return monthCandidates(rule, s.year + Math.floor(total / 12), (total % 12) + 1, start);
    }
    case "year": {
      const year = s.year + k;
      if (rule.months !== undefined) return rule.months.flatMap((m) => monthCandidates(rule, year, m, start));
      if (rule.monthDays === undefined) {
        if (rule.weekdays !== undefined) return pickWeekdays(datesOfYear(year), rule.weekdays);
        return s.day <= daysInMonth(year, s.month) ? [dayFromCivil(year, s.month, s.day)] : [];
      }
      const out: CalendarDay[] = [];
      for (let m = 1; m <= 12; m++) out.push(...monthCandidates(rule, year, m, start));
      return out;
    }
  }
}

/** The dates of period p of a series starting on `start`, ascending and without repeats. */
export function periodCandidates(rule: CustomRecurrenceRule, start: CalendarDay, p: number): CalendarDay[] {
  const dates = uniqueSortedDates(rawPeriodCandidates(rule, start, p).filter((d) => inRuleMonths(rule, d)));
  if (rule.setPositions === undefined) return dates;
  const picked: CalendarDay[] = [];
  for (const pos of rule.setPositions) {
    const d = dates[pos > 0 ? pos - 1 : dates.length + pos];
    if (d !== undefined) picked.push(d);
  }
  return uniqueSortedDates(picked);
}

/**
 * Whole periods that lie before `now` and can be jumped over, keeping one period of slack
 * before the one that holds now. `nowDay` is the day whose instance would fire at or after now.
 */
export function skippablePeriods(rule: CustomRecurrenceRule, start: CalendarDay, nowDay: CalendarDay): number {
  if (nowDay <= start) return 0;
  const s = civilFromDay(start);
  const n = civilFromDay(nowDay);
  let units: number;
  switch (rule.unit) {
    case "day":
      units = nowDay - start;
      break;
    case "week":
      units = Math.floor((nowDay - weekStartOf(start, weekStartDay(rule))) / 7);
      break;
    case "month":
      units = 12 * (n.year - s.year) + (n.month - s.month);
      break;
    case "year":
      units = n.year - s.year;
      break;
  }
  return Math.max(0, Math.floor(units / rule.interval) - 1);
}

/** The first day of period p. */
export function periodStart(rule: CustomRecurrenceRule, start: CalendarDay, p: number): CalendarDay {
  const k = p * rule.interval;
  const s = civilFromDay(start);
  switch (rule.unit) {
    case "day":
      return start + k;
    case "week":
      return weekStartOf(start, weekStartDay(rule)) + 7 * k;
    case "month":
      return dayFromCivil(s.year, s.month + k, 1);
    case "year":
      return dayFromCivil(s.year + k, 1, 1);
  }
}

// ---- the search

const midnight: TimeOfDay = { hour: 0, minute: 0 };

/**
 * The first instance strictly after `now`, or null when the series has ended or no instance
 * lies within `maxPeriods` periods. Instances are counted from the series start, which is
 * always the first instance, whether or not it meets the rule's filters.
 */
export function nextCustomFireTime(
  rule: CustomRecurrenceRule,
  now: Moment,
  timeOfDay: TimeOfDay,
  anchor: Moment,
): number | null {
  const nowMs = toMs(now);
  const startDay = midnightOf(anchor);
  if (!Number.isFinite(nowMs) || !Number.isFinite(startDay) || !isUsableTimeOfDay(timeOfDay)) return null;
  const first = atTimeOfDay(startDay, timeOfDay);
  if (!Number.isFinite(first)) return null;

  const until = rule.end !== undefined && "until" in rule.end ? rule.end.until : null;
  const count = rule.end !== undefined && "count" in rule.end ? rule.end.count : null;
  const pastEnd = (t: number, k: number): boolean => (until !== null && t > until) || (count !== null && k > count);

  if (pastEnd(first, 1)) return null;
  if (first > nowMs) return first;

  const roll = rolloverDays(timeOfDay);
  const nowDay = midnightOf(nowMs) - roll;
  // Instances of days before this one fire before both now and the until time (a day of
  // margin absorbs any clock change), so a counted walk through the past only counts them.
  const untilDay = until === null ? Infinity : midnightOf(until) - roll;
  const surelyPastDay = Math.min(nowDay, untilDay) - 1;

  let k = 1;
  const p0 = count === null ? skippablePeriods(rule, startDay, nowDay) : 0;
  for (let p = p0; p < p0 + maxPeriods; p++) {
    for (const date of periodCandidates(rule, startDay, p)) {
      if (date <= startDay) continue;
      if (date < surelyPastDay) {
        k++;
        if (count !== null && k > count) return null;
        continue;
      }
      const t = atTimeOfDay(date, timeOfDay);
      if (!(t > first)) continue;
      k++;
      if (pastEnd(t, k)) return null;
      if (t > nowMs) return t;
    }
    if (until !== null && atTimeOfDay(periodStart(rule, startDay, p + 1), midnight) > until) return null;
  }
  return null;
}

export interface Reanchored {
  fireAt: number;
  seriesAt: number;
}

/**
 * After a full edit: an unchanged rule keeps counting from its old start; a changed one starts a
 * new series today. Null when the series has no further instance.
 */
export function reanchorCustomRule(
  newRule: CustomRecurrenceRule,
  oldRule: RecurrenceRule | null,
  oldAnchor: Moment,
  now: Moment,
  timeOfDay: TimeOfDay,
): Reanchored | null {
  const unchanged = oldRule !== null && JSON.stringify(newRule) === JSON.stringify(oldRule);
  const startDay = midnightOf(unchanged ? oldAnchor : now);
  const seriesAt = atTimeOfDay(startDay, timeOfDay);
  const nowMs = toMs(now);
  if (!Number.isFinite(seriesAt)) return null;
  // The start's own day is handed on (not the rolled-over instant), so a time of 24:00 or
  // later keeps the series on the day it belongs to.
  const fireAt =
    seriesAt > nowMs ? seriesAt : nextCustomFireTime(newRule, nowMs, timeOfDay, atTimeOfDay(startDay, midnight));
  return fireAt === null ? null : { fireAt, seriesAt };
}
