// The mainland-China public holidays and make-up working days that the workday rule follows.
// Outside the table a working day is Monday to Friday.

import { calendarDayText, isoDayText, isoWeekday, midnightOf, type CalendarDay } from "../days";
import type { Moment } from "./types";

export interface HolidayEntry {
  /** Data only: no screen shows it. */
  name: string;
  /** First day, YYYY-MM-DD, inclusive. */
  startDate: string;
  /** The day after the last day, YYYY-MM-DD, exclusive. */
  endDate: string;
  /** A make-up working day (a weekend day that is worked). */
  isWorkday: boolean;
}

function entry(name: string, startDate: string, endDate: string, isWorkday: boolean): HolidayEntry {
  return Object.freeze({ name, startDate, endDate, isWorkday });
}

export const holidayTable: readonly HolidayEntry[] = Object.freeze([
  entry("元旦", "2026-01-01", "2026-01-04", false),
  entry("补班（元旦）", "2026-01-04", "2026-01-05", true),
  entry("补班（春节）", "2026-02-14", "2026-02-15", true),
  entry("春节", "2026-02-15", "2026-02-24", false),
  entry("补班（春节）", "2026-02-28", "2026-03-01", true),
  entry("清明节", "2026-04-04", "2026-04-07", false),
  entry("劳动节", "2026-05-01", "2026-05-06", false),
  entry("补班（劳动节）", "2026-05-09", "2026-05-10", true),
  entry("端午节", "2026-06-19", "2026-06-22", false),
  entry("补班（中秋节）", "2026-09-20", "2026-09-21", true),
  entry("中秋节", "2026-09-25", "2026-09-28", false),
  entry("国庆节", "2026-10-01", "2026-10-08", false),
  entry("补班（国庆节）", "2026-10-10", "2026-10-11", true),
  entry("元旦", "2027-01-01", "2027-01-04", false),
  entry("补班（春节）", "2027-01-31", "2027-02-01", true),
  entry("春节", "2027-02-05", "2027-02-14", false),
  entry("补班（春节）", "2027-02-14", "2027-02-15", true),
  entry("清明节", "2027-04-03", "2027-04-06", false),
  entry("劳动节", "2027-05-01", "2027-05-06", false),
  entry("补班（劳动节）", "2027-05-08", "2027-05-09", true),
  entry("端午节", "2027-06-09", "2027-06-10", false),
  entry("中秋节", "2027-09-15", "2027-09-16", false),
  entry("补班（国庆节）", "2027-09-26", "2027-09-27", true),
  entry("国庆节", "2027-10-01", "2027-10-08", false),
  entry("补班（国庆节）", "2027-10-09", "2027-10-10", true),
]);

function entryForDayText(text: string): HolidayEntry | null {
  let covering: HolidayEntry | null = null;
  for (const e of holidayTable) {
    if (e.startDate <= text && text < e.endDate) {
      // A rest day wins over a make-up day that touches the same date.
      if (!e.isWorkday) return e;
      covering ??= e;
    }
  }
  return covering;
}

/** The holiday or make-up entry covering the local day of `date`, or null. */
export function holidayEntryOf(date: Moment): HolidayEntry | null {
  return entryForDayText(isoDayText(date));
}

export function isWorkingDay(date: Moment): boolean {
  return isWorkingCalendarDay(midnightOf(date));
}

export function isWorkingCalendarDay(day: CalendarDay): boolean {
  const covering = entryForDayText(calendarDayText(day));
  if (covering !== null) return covering.isWorkday;
  return isoWeekday(day) <= 5;
}
