// Day arithmetic by local calendar days. A day is not always 24 hours long (daylight-saving
// days have 23 or 25), and in some zones the clock jumps at midnight, so local midnight may
// not exist at all; every helper goes through the calendar fields of a Date instead of adding
// fixed amounts of milliseconds.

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
