// Turning the date elements of a line into one moment, and the two clock routines both
// parsers share. All day steps go through local calendar fields (localTime), so a step of n
// days keeps the wall-clock time across daylight-saving changes.

import { daysInMonth, isoWeekdayOf, localTime } from "../days";
import type { DateParts, ExplicitDate, TimeOfDay } from "./types";

const defaultHour = 9;
const deadlineEveHour = 20;
const minutesPerDay = 1440;
/** The last moment a Date can hold. */
const maxTime = 8.64e15;

/**
 * Whether a month and day can name a real date: in the given year, or in some year when no
 * year is given (29 February exists in leap years). A parser takes a date phrase only when
 * this holds, so 30 February is left in the title instead of sliding into March.
 */
export function isPossibleMonthDay(month: number, day: number, year: number | null = null): boolean {
  if (!Number.isInteger(month) || !Number.isInteger(day) || month < 1 || month > 12 || day < 1) return false;
  if (year !== null) return day <= daysInMonth(year, month);
  return day <= (month === 2 ? 29 : daysInMonth(2001, month));
}

/** The first year from `from` on in which the date exists (29 February waits for a leap year). */
function yearHaving(date: ExplicitDate, from: number): number | null {
  for (let y = from; y < from + 9; y++) if (isPossibleMonthDay(date.month, date.day, y)) return y;
  return null;
}

/** The moment the date elements name, or null when they name none. */
export function resolveDate(parts: DateParts, now: Date): Date | null {
  if (parts.relativeMs !== null) {
    const at = now.getTime() + parts.relativeMs;
    return Number.isFinite(at) && Math.abs(at) <= maxTime ? new Date(at) : null;
  }
  const { explicitDate, weekend, weekday, dayOffset, time } = parts;
  const hasDay = dayOffset !== null || weekday !== null || weekend !== null || explicitDate !== null;
  if (parts.recurrence !== null || (!hasDay && time === null)) return null;

  let year = now.getFullYear();
  let month = now.getMonth();
  let day = now.getDate();
  const today = isoWeekdayOf(now);
  if (explicitDate !== null) {
    if (!isPossibleMonthDay(explicitDate.month, explicitDate.day, explicitDate.year)) return null;
    const chosenYear = explicitDate.year ?? yearHaving(explicitDate, year);
    if (chosenYear === null) return null;
    year = chosenYear;
    month = explicitDate.month - 1;
    day = explicitDate.day;
  } else if (weekend !== null) {
    day += (today <= 5 ? 6 - today : 0) + 7 * weekend.nextWeeks;
  } else if (weekday !== null) {
    let diff = weekday.day - today;
    if (weekday.nextWeeks > 0) diff += 7 * weekday.nextWeeks;
    else if (diff <= 0) diff += 7;
    day += diff;
  } else if (dayOffset !== null) {
    day += dayOffset;
  }

  const hour = time?.hour ?? defaultHour;
  const minute = time?.minute ?? 0;
  const nowMs = now.getTime();
  let at = localTime(year, month, day, hour, minute);

  if (explicitDate !== null && explicitDate.year === null && at <= nowMs) {
    const isToday = year === now.getFullYear() && month === now.getMonth() && day === now.getDate();
    // A day named without a time is an item for that whole day, deadline or not; only a time
    // already passed (or a day already gone) means the same date next year.
    if (!(time === null && isToday)) {
      const next = yearHaving(explicitDate, year + 1);
      if (next === null) return null;
      year = next;
      at = localTime(year, month, day, hour, minute);
    }
  } else if (explicitDate === null && weekend !== null && weekend.nextWeeks === 0 && at <= nowMs && today !== 7) {
    // Saturday's weekend moves on to Sunday once its moment has passed; on Sunday the weekend
    // is today and nothing of it remains ahead.
    day += 1;
    at = localTime(year, month, day, hour, minute);
  } else if (!hasDay && at <= nowMs) {
    day += 1;
    at = localTime(year, month, day, hour, minute);
  }

  if (!Number.isFinite(at)) return null;
  if (parts.deadline && time === null) {
    const eve = localTime(year, month, day - 1, deadlineEveHour, 0);
    if (eve > nowMs) return new Date(eve);
  }
  return new Date(at);
}

/**
 * Whether a parse with these elements and this fire time is a date-only item. A deadline is
 * normally timed (its eve or 09:00 of its day); a deadline on today's date whose eve has
 * passed would otherwise be a moment already gone, so it becomes today's item instead.
 */
export function isParseDateOnly(parts: DateParts, fireAt: Date | null, now: Date): boolean {
  if (fireAt === null || parts.relativeMs !== null || parts.recurrence !== null || parts.time !== null) return false;
  if (!parts.deadline) return true;
  return fireAt.getTime() === localTime(now.getFullYear(), now.getMonth(), now.getDate(), defaultHour, 0);
}

/** Reading of a clock hour written without a morning/afternoon word or am/pm. */
export function inferAmPm(hour: number, minute: number, now: Date | null): number {
  if (hour === 0 || hour >= 12) return hour;
  if (hour >= 1 && hour <= 6) return hour + 12;
  if (hour >= 7 && hour <= 11 && now !== null && now.getHours() >= 12) {
    const nowClock = ((now.getHours() * 60 + now.getMinutes()) * 60 + now.getSeconds()) * 1000 + now.getMilliseconds();
    const morning = (hour * 60 + minute) * 60_000;
    const evening = morning + 720 * 60_000;
    if (morning <= nowClock && evening > nowClock) return hour + 12;
  }
  return hour;
}

/** Length in minutes of a range from start to the end, or null when it has none. */
export function rangeMinutes(start: TimeOfDay, endHour: number, endMinute: number, endIsExplicit: boolean): number | null {
  const s = start.hour * 60 + start.minute;
  let length: number;
  if (endIsExplicit || endHour === 0 || endHour > 12) {
    length = (endHour * 60 + endMinute - s) % minutesPerDay;
    if (length <= 0) length += minutesPerDay;
  } else {
    let e = (endHour % 12) * 60 + endMinute;
    while (e <= s) e += 720;
    length = e - s;
  }
  return length > 0 && length < minutesPerDay ? length : null;
}
