import { describe, expect, it } from "vitest";
import { daysBetween, isoWeekdayOf } from "../days";
import { holidayEntryOf, holidayTable, isWorkingDay } from "./holidays";
import { at } from "./test-helpers";

describe("isWorkingDay", () => {
  it.each([
    ["2026-10-05", at(2026, 10, 5, 12), false, "a Monday inside 国庆节"],
    ["2026-10-10", at(2026, 10, 10, 12), true, "a Saturday make-up day"],
    ["2026-02-14", at(2026, 2, 14, 12), true, "补班（春节） on a Saturday"],
    ["2026-02-15", at(2026, 2, 15, 12), false, "first day of 春节, a Sunday"],
    ["2026-02-23", at(2026, 2, 23, 12), false, "last day of 春节 (end is exclusive)"],
    ["2026-02-24", at(2026, 2, 24, 12), true, "the Tuesday after 春节"],
    ["2027-02-14", at(2027, 2, 14, 12), true, "a Sunday where 春节 just ended and only the make-up entry covers"],
    ["2026-01-04", at(2026, 1, 4, 0, 0), true, "make-up Sunday, at its very first minute"],
    ["2026-01-03", at(2026, 1, 3, 23, 59), false, "a Saturday inside 元旦, at its last minute"],
    ["2025-06-06", at(2025, 6, 6, 12), true, "a Friday of 2025, outside the table"],
    ["2025-06-07", at(2025, 6, 7, 12), false, "a Saturday of 2025"],
    ["2027-12-01", at(2027, 12, 1, 12), true, "a Wednesday after the table ends"],
    ["2027-12-05", at(2027, 12, 5, 12), false, "a Sunday after the table ends"],
  ])("%s is %s (%s)", (_day, instant, expected) => {
    expect(isWorkingDay(instant)).toBe(expected);
  });
});

describe("holidayEntryOf", () => {
  it("prefers the rest day when a make-up entry touches the same date", () => {
    // 2027-02-14 is both the exclusive end of 春节 and a make-up day: only the make-up covers it.
    expect(holidayEntryOf(at(2027, 2, 14, 9))?.name).toBe("补班（春节）");
    expect(holidayEntryOf(at(2027, 2, 13, 9))?.name).toBe("春节");
  });

  it("answers null outside the table", () => {
    expect(holidayEntryOf(at(2026, 3, 10, 9))).toBeNull();
    expect(holidayEntryOf(at(2027, 10, 10, 9))).toBeNull();
  });

  it("covers exactly the table's span with ordered, well-formed entries", () => {
    expect(holidayTable[0]).toEqual({ name: "元旦", startDate: "2026-01-01", endDate: "2026-01-04", isWorkday: false });
    expect(holidayTable.at(-1)).toEqual({ name: "补班（国庆节）", startDate: "2027-10-09", endDate: "2027-10-10", isWorkday: true });
    const dayOf = (text: string) => new Date(`${text}T12:00:00`);
    let previousRestEnd = "";
    holidayTable.forEach((e, i) => {
      expect(e.startDate).toMatch(/^\d{4}-\d{2}-\d{2}$/);
      expect(e.endDate).toMatch(/^\d{4}-\d{2}-\d{2}$/);
      expect(e.startDate < e.endDate).toBe(true);
      if (i > 0) expect(holidayTable[i - 1]!.startDate <= e.startDate).toBe(true);
      if (e.isWorkday) {
        // A make-up working day is one weekend day; on a weekday it would change nothing.
        expect(daysBetween(dayOf(e.startDate), dayOf(e.endDate))).toBe(1);
        expect(isoWeekdayOf(dayOf(e.startDate))).toBeGreaterThan(5);
      } else {
        // Rest periods never overlap, so a date never depends on which one is found first.
        expect(previousRestEnd <= e.startDate).toBe(true);
        previousRestEnd = e.endDate;
      }
    });
  });
});
