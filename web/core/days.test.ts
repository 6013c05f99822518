import fc from "fast-check";
import { describe, expect, it } from "vitest";
import {
  civilFromDay,
  dayFromCivil,
  daysBetween,
  daysInMonth,
  isoDayText,
  isoWeekday,
  isoWeekdayOf,
  midnightOf,
  weekStartOf,
} from "./days";
import { at } from "./rules/test-helpers";

describe("calendar day numbers", () => {
  it("agree with the Gregorian calendar in both directions", () => {
    fc.assert(
      fc.property(fc.integer({ min: -1_000_000, max: 3_000_000 }), (day) => {
        const c = civilFromDay(day);
        expect(dayFromCivil(c.year, c.month, c.day)).toBe(day);
        const utc = new Date(day * 86_400_000);
        expect([c.year, c.month, c.day]).toEqual([utc.getUTCFullYear(), utc.getUTCMonth() + 1, utc.getUTCDate()]);
      }),
    );
  });

  it.each([
    ["a month past December carries into the next year", dayFromCivil(2026, 13, 1), dayFromCivil(2027, 1, 1)],
    ["month 0 is December of the year before", dayFromCivil(2026, 0, 15), dayFromCivil(2025, 12, 15)],
    ["29 February 2100 is 1 March (no leap day)", dayFromCivil(2100, 2, 29), dayFromCivil(2100, 3, 1)],
    ["29 February 2000 exists", dayFromCivil(2000, 2, 29) + 1, dayFromCivil(2000, 3, 1)],
  ])("%s", (_name, actual, expected) => {
    expect(actual).toEqual(expected);
  });

  it.each([
    [dayFromCivil(1970, 1, 1), 4],
    [dayFromCivil(2026, 3, 8), 7],
    [dayFromCivil(2026, 3, 9), 1],
    [dayFromCivil(1900, 1, 1), 1],
    [dayFromCivil(1, 1, 1), 1],
  ])("day %i has ISO weekday %i", (day, weekday) => {
    expect(isoWeekday(day)).toBe(weekday);
  });

  it("the weekday of a Date's local day agrees with its day number's", () => {
    fc.assert(
      fc.property(fc.date({ min: new Date(1, 0, 1), max: new Date(9999, 11, 31), noInvalidDate: true }), (d) => {
        expect(isoWeekdayOf(d)).toBe(isoWeekday(midnightOf(d)));
      }),
    );
  });

  it("month lengths agree with the Gregorian calendar, leap years and years 0 to 99 included", () => {
    fc.assert(
      fc.property(fc.integer({ min: -3000, max: 3000 }), fc.integer({ min: 1, max: 12 }), (year, month) => {
        expect(daysInMonth(year, month)).toBe(dayFromCivil(year, month + 1, 1) - dayFromCivil(year, month, 1));
      }),
    );
    expect([1900, 2000, 2024, 2026, 0, 4, 100].map((y) => daysInMonth(y, 2))).toEqual([28, 29, 29, 28, 29, 29, 28]);
  });

  it("weekStartOf goes back to the chosen first weekday", () => {
    const wednesday = dayFromCivil(2026, 3, 4);
    expect(weekStartOf(wednesday, 1)).toBe(dayFromCivil(2026, 3, 2));
    expect(weekStartOf(wednesday, 7)).toBe(dayFromCivil(2026, 3, 1));
    expect(weekStartOf(wednesday, 3)).toBe(wednesday);
  });

  it("counts a daylight-saving day as one local day", () => {
    expect(daysBetween(at(2026, 3, 7, 12), at(2026, 3, 9, 12))).toBe(2);
    expect(daysBetween(at(2026, 10, 24, 23, 30), at(2026, 10, 26, 0, 30))).toBe(2);
    expect(daysBetween(at(2026, 3, 28, 23, 59), at(2026, 3, 29, 0, 0))).toBe(1);
    expect(midnightOf(at(2026, 11, 1, 23, 59))).toBe(dayFromCivil(2026, 11, 1));
  });
});

describe("isoDayText", () => {
  it.each([
    [at(2026, 3, 8, 0, 0), "2026-03-08"],
    [at(2026, 3, 8, 23, 59), "2026-03-08"],
    [new Date(2026, 11, 31, 12), "2026-12-31"],
    [new Date(2026, 0, 1).setFullYear(33), "0033-01-01"],
  ])("%s → %s", (instant, text) => {
    expect(isoDayText(instant)).toBe(text);
  });
});
