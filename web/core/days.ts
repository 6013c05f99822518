// The one calendar-day module: day numbers, weekdays, month lengths, day starts and day steps,
// used by the repeat rules, the parsers and the display alike.
//
// A day is not always 24 hours long (daylight-saving days have 23 or 25), and in some zones the
// clock jumps at midnight, so local midnight may not exist at all; every helper goes through
// the calendar fields of a Date, or through whole day numbers, instead of adding fixed amounts
// of milliseconds. Day numbers (days since 1970-01-01 in the proleptic Gregorian calendar) step
// by days, weeks, months and years by exact integer arithmetic and know nothing of time zones.

import type { Moment } from "./rules/types";

export const dateOnlyAlertHour = 9;

/**
 * The instant at the given local wall-clock time. A wall-clock time that the clock skips
 * (spring forward) moves on by the length of the gap (02:30 becomes 03:30 when 02:00 jumps to
 * 03:00), so a missing midnight gives the first instant of that date; a repeated time resolves
 * to its first occurrence.
 */
export function localTime(year: number, monthIndex: number, day: number, hour = 0, minute = 0): number {
  // setFullYear rather than the constructor, which maps years 0 to 99 into the 1900s.
  const d = new Date(2000, 0, 1, 12);
  d.setFullYear(year, monthIndex, day);
  d.setHours(hour, minute, 0, 0);
  return d.getTime();
}

function dayAt(t: number, dayOffset: number, hour: number): number {
  const d = new Date(t);
  return localTime(d.getFullYear(), d.getMonth(), d.getDate() + dayOffset, hour);
}

/** 00:00:00.000 of the local day of t (the first instant of that date when midnight is skipped). */
export function dayStart(t: number): number {
  return dayAt(t, 0, 0);
}

/** The start of the following local calendar day. */
export function nextDayStart(t: number): number {
  return dayAt(t, 1, 0);
}

/** 09:00 of the local day of t: when every date-only instance is due. */
export function dateOnlyAlertAt(t: number): number {
  return dayAt(t, 0, dateOnlyAlertHour);
}

export function isDayOver(t: number, now: number): boolean {
  return nextDayStart(t) <= now;
}

/** Days since 1970-01-01 (day 0 was a Thursday). */
export type CalendarDay = number;

export interface CivilDate {
  year: number;
  /** 1 to 12. */
  month: number;
  /** 1 to 31. */
  day: number;
}

export function toMs(moment: Moment): number {
  return typeof moment === "number" ? moment : moment.getTime();
}

function floorDiv(a: number, b: number): number {
  return Math.floor(a / b);
}

/** The day number of a civil date; a month outside 1..12 carries into the year. */
export function dayFromCivil(year: number, month: number, day: number): CalendarDay {
  const carry = floorDiv(month - 1, 12);
  const m = month - 12 * carry;
  // Years counted from March, so the leap day is the last day of its year.
  const y = year + carry - (m <= 2 ? 1 : 0);
  const era = floorDiv(y, 400);
  const yoe = y - era * 400;
  const doy = floorDiv(153 * ((m + 9) % 12) + 2, 5);
  const doe = yoe * 365 + floorDiv(yoe, 4) - floorDiv(yoe, 100) + doy;
  return era * 146097 + doe - 719468 + day - 1;
}

export function civilFromDay(z: CalendarDay): CivilDate {
  const zz = z + 719468;
  const era = floorDiv(zz, 146097);
  const doe = zz - era * 146097;
  const yoe = floorDiv(doe - floorDiv(doe, 1460) + floorDiv(doe, 36524) - floorDiv(doe, 146096), 365);
  const doy = doe - (365 * yoe + floorDiv(yoe, 4) - floorDiv(yoe, 100));
  const mp = floorDiv(5 * doy + 2, 153);
  const day = doy - floorDiv(153 * mp + 2, 5) + 1;
  const month = mp < 10 ? mp + 3 : mp - 9;
  const year = yoe + era * 400 + (month <= 2 ? 1 : 0);
  return { year, month, day };
}

/** The local calendar day an instant falls on. */
export function midnightOf(moment: Moment): CalendarDay {
  const d = new Date(toMs(moment));
  return dayFromCivil(d.getFullYear(), d.getMonth() + 1, d.getDate());
}

/** ISO weekday, 1 = Monday to 7 = Sunday. */
export function isoWeekday(day: CalendarDay): number {
  return ((((day + 3) % 7) + 7) % 7) + 1;
}

/** ISO weekday of a Date's local day, 1 = Monday to 7 = Sunday. */
export function isoWeekdayOf(d: Date): number {
  return d.getDay() === 0 ? 7 : d.getDay();
}

function pad(value: number, width: number): string {
  return String(value).padStart(width, "0");
}

/** A day number as YYYY-MM-DD. */
export function calendarDayText(day: CalendarDay): string {
  const c = civilFromDay(day);
  return `${pad(c.year, 4)}-${pad(c.month, 2)}-${pad(c.day, 2)}`;
}

/** The local date of an instant as YYYY-MM-DD. */
export function isoDayText(date: Moment): string {
  return calendarDayText(midnightOf(date));
}

/** Whole local days from a to b; a daylight-saving day counts as one. */
export function daysBetween(a: Moment, b: Moment): number {
  return midnightOf(b) - midnightOf(a);
}

export function isLeapYear(year: number): boolean {
  return (year % 4 === 0 && year % 100 !== 0) || year % 400 === 0;
}

/** month 1 to 12. */
export function daysInMonth(year: number, month: number): number {
  if (month === 2) return isLeapYear(year) ? 29 : 28;
  return month === 4 || month === 6 || month === 9 || month === 11 ? 30 : 31;
}

/** The first day of the week that holds `day`, the week beginning on ISO weekday `weekStart`. */
export function weekStartOf(day: CalendarDay, weekStart: number): CalendarDay {
  return day - ((isoWeekday(day) - weekStart + 7) % 7);
}
