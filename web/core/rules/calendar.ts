// Calendar days as whole numbers (days since 1970-01-01 in the proleptic Gregorian calendar).
// Stepping by days, weeks, months and years is exact integer arithmetic on the calendar and
// knows nothing of time zones; only `atTimeOfDay` turns a day into an instant, through the
// local wall clock. A daylight-saving day is therefore one day like any other, and no fire time
// is ever found by adding a fixed number of milliseconds.

import { localTime } from "../days";
import type { Moment, TimeOfDay } from "./types";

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

/**
 * The instant of a day at a wall-clock time. Hours of 24 and more roll into the following
 * days; a time the clock skips or repeats on that day resolves as the platform's local time does.
 */
export function atTimeOfDay(day: CalendarDay, timeOfDay: TimeOfDay): number {
  const c = civilFromDay(day);
  return localTime(c.year, c.month - 1, c.day, timeOfDay.hour, timeOfDay.minute);
}

/** How many calendar days a time of day pushes its instant past the day it belongs to. */
export function rolloverDays(timeOfDay: TimeOfDay): number {
  return Math.floor(timeOfDay.hour / 24);
}

export function isUsableTimeOfDay(timeOfDay: TimeOfDay): boolean {
  return Number.isInteger(timeOfDay.hour) && Number.isInteger(timeOfDay.minute);
}

/** The largest distance from the epoch, in milliseconds, that a Date can hold. */
export const maxTimeValue = 8.64e15;

/**
 * A time as documents and sync payloads carry it: a finite number of milliseconds inside the
 * range a Date can represent. A fraction is accepted: it is written back and read again
 * unchanged, and a Date simply drops it.
 */
export function isTimeValue(value: unknown): value is number {
  return typeof value === "number" && Number.isFinite(value) && Math.abs(value) <= maxTimeValue;
}

/** Any number that JSON can write back and read again (Infinity and NaN would become null). */
export function isFiniteNumber(value: unknown): value is number {
  return typeof value === "number" && Number.isFinite(value);
}
