// Times of day applied to calendar days (core/days.ts), and the time values documents carry.
// Only `atTimeOfDay` turns a day into an instant, through the local wall clock, so a
// daylight-saving day is one day like any other and no fire time is ever found by adding a
// fixed number of milliseconds.

import { civilFromDay, localTime, type CalendarDay } from "../days";
import type { TimeOfDay } from "./types";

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
