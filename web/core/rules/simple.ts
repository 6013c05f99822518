// The five simple repeat forms the entry parsers write. A day belongs to a rule by its own
// calendar date; the time of day is applied afterwards, so an instance at 24:00 or later
// belongs to the day it ends and fires on the next one.

import { civilFromDay, daysInMonth, isoWeekday, midnightOf, toMs, type CalendarDay } from "../days";
import { atTimeOfDay, isUsableTimeOfDay, rolloverDays } from "./calendar";
import { isWorkingCalendarDay } from "./holidays";
import type { Moment, SimpleRecurrenceRule, TimeOfDay } from "./types";

/** How many days the search looks ahead for a rule that is not counted from an anchor. */
export const simpleSearchDays = 366;

function matchesOnDay(rule: SimpleRecurrenceRule, day: CalendarDay, anchorDay: CalendarDay): boolean {
  switch (rule.freq) {
    case "daily":
      return true;
    case "weekly":
      return rule.weekdays.includes(isoWeekday(day));
    case "workday":
      return isWorkingCalendarDay(day);
    case "everyNDays": {
      const d = day - anchorDay;
      return canEverMatch(rule) && d > 0 && d % rule.n === 0;
    }
    case "monthlyDay": {
      const c = civilFromDay(day);
      return c.day === Math.min(rule.day, daysInMonth(c.year, c.month));
    }
  }
}

/** Whether the local day of `day` belongs to the rule; every-n-days counts from the anchor's day. */
export function matchesSimpleRule(rule: SimpleRecurrenceRule, day: Moment, anchor: Moment): boolean {
  return matchesOnDay(rule, midnightOf(day), midnightOf(anchor));
}

/**
 * Rules that only a damaged document can hold (no usable weekday, day of month below 1,
 * a count of days below 1) match no day at all: such a series has ended.
 */
export function canEverMatch(rule: SimpleRecurrenceRule): boolean {
  switch (rule.freq) {
    case "daily":
    case "workday":
      return true;
    case "weekly":
      return rule.weekdays.some((w) => Number.isInteger(w) && w >= 1 && w <= 7);
    case "everyNDays":
      return Number.isSafeInteger(rule.n) && rule.n >= 1;
    case "monthlyDay":
      return Number.isInteger(rule.day) && rule.day >= 1;
  }
}

function validTime(t: number, now: number): number | null {
  return Number.isFinite(t) && t > now ? t : null;
}

/**
 * The next fire time strictly after `now`, or null when the rule can never fire. An every-n-days
 * rule counts from the anchor's day (from today when there is no anchor), so its first instance
 * is never today.
 */
export function nextSimpleFireTime(
  rule: SimpleRecurrenceRule,
  now: Moment,
  timeOfDay: TimeOfDay,
  anchor?: Moment,
): number | null {
  const nowMs = toMs(now);
  if (!Number.isFinite(nowMs) || !isUsableTimeOfDay(timeOfDay) || !canEverMatch(rule)) return null;
  const fire = (day: CalendarDay): number => atTimeOfDay(day, timeOfDay);

  // The earliest day whose instance lies after now. A time of 24:00 or later reaches into the
  // next day, so the day before today may still be ahead of us.
  let first = midnightOf(nowMs) - rolloverDays(timeOfDay);
  for (let i = 0; i < 3 && fire(first) <= nowMs; i++) first++;
  if (!(fire(first) > nowMs)) return null;

  if (rule.freq === "everyNDays") {
    // Straight from the anchor by calendar days: a gap longer than any search window still
    // lands on the right day.
    const anchorDay = midnightOf(anchor === undefined ? nowMs : anchor);
    if (!Number.isFinite(anchorDay)) return null;
    let k = Math.max(1, Math.ceil((first - anchorDay) / rule.n));
    for (let i = 0; i < 3 && fire(anchorDay + k * rule.n) <= nowMs; i++) k++;
    return validTime(fire(anchorDay + k * rule.n), nowMs);
  }

  const anchorDay = anchor === undefined ? midnightOf(nowMs) : midnightOf(anchor);
  for (let i = 0; i < simpleSearchDays; i++) {
    const day = first + i;
    if (matchesOnDay(rule, day, anchorDay)) return validTime(fire(day), nowMs);
  }
  return null;
}
