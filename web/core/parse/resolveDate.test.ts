import { describe, expect, it } from "vitest";
import { inferAmPm, isPossibleMonthDay, rangeMinutes, resolveDate } from "./resolveDate";
import { at, localText } from "./testing";
import { emptyDateParts, type DateParts } from "./types";

// 2026-03-04 is a Wednesday.
const wed10 = at(2026, 3, 4, 10);
const sat10 = at(2026, 3, 7, 10);
const sat21 = at(2026, 3, 7, 21);
const sun10 = at(2026, 3, 8, 10);

function resolved(parts: Partial<DateParts>, now: Date): string | null {
  return localText(resolveDate({ ...emptyDateParts(), ...parts }, now));
}

describe("resolveDate", () => {
  it.each<[string, Partial<DateParts>, Date, string | null]>([
    ["nothing datable", {}, wed10, null],
    ["a repeat rule without an offset", { recurrence: { freq: "daily" }, time: { hour: 8, minute: 0 } }, wed10, null],
    ["an offset wins over a rule and keeps seconds", { relativeMs: 90_500, recurrence: { freq: "daily" }, dayOffset: 3 }, at(2026, 3, 4, 10, 0), "2026-03-04 10:01:30.500"],
    ["an offset past the end of time", { relativeMs: 9e15 }, wed10, null],
    ["a day offset defaults to 09:00", { dayOffset: 1 }, wed10, "2026-03-05 09:00"],
    ["today named keeps a passed time", { dayOffset: 0, time: { hour: 8, minute: 0 } }, wed10, "2026-03-04 08:00"],
    ["a lone passed time rolls to tomorrow", { time: { hour: 8, minute: 0 } }, wed10, "2026-03-05 08:00"],
    ["a lone time ahead stays today", { time: { hour: 11, minute: 0 } }, wed10, "2026-03-04 11:00"],
    ["hour 24 is the next midnight", { dayOffset: 1, time: { hour: 24, minute: 0 } }, wed10, "2026-03-06 00:00"],
    ["hour 26 is 02:00 of the next day", { dayOffset: 0, time: { hour: 26, minute: 0 } }, wed10, "2026-03-05 02:00"],
    ["the same weekday is a week ahead", { weekday: { day: 3, nextWeeks: 0 } }, wed10, "2026-03-11 09:00"],
    ["a later weekday this week", { weekday: { day: 5, nextWeeks: 0 } }, wed10, "2026-03-06 09:00"],
    ["next week's weekday", { weekday: { day: 3, nextWeeks: 1 } }, at(2026, 3, 2, 10), "2026-03-11 09:00"],
    ["the weekend from a weekday", { weekend: { nextWeeks: 0 } }, wed10, "2026-03-07 09:00"],
    ["next weekend", { weekend: { nextWeeks: 1 } }, wed10, "2026-03-14 09:00"],
    ["Saturday's passed weekend moves to Sunday", { weekend: { nextWeeks: 0 } }, sat10, "2026-03-08 09:00"],
    ["Saturday's weekend time ahead stays", { weekend: { nextWeeks: 0 }, time: { hour: 20, minute: 0 } }, sat10, "2026-03-07 20:00"],
    ["Sunday's weekend is today", { weekend: { nextWeeks: 0 } }, sun10, "2026-03-08 09:00"],
    ["a date ahead this year", { explicitDate: { month: 5, day: 1, year: null } }, wed10, "2026-05-01 09:00"],
    ["a date gone means next year", { explicitDate: { month: 3, day: 3, year: null } }, wed10, "2027-03-03 09:00"],
    ["today's date without a time stays", { explicitDate: { month: 3, day: 4, year: null } }, wed10, "2026-03-04 09:00"],
    ["today's date with a passed time means next year", { explicitDate: { month: 3, day: 4, year: null }, time: { hour: 8, minute: 0 } }, wed10, "2027-03-04 08:00"],
    ["a date with its year is never moved", { explicitDate: { month: 3, day: 3, year: 2026 } }, wed10, "2026-03-03 09:00"],
    ["30 February is no date", { explicitDate: { month: 2, day: 30, year: null } }, wed10, null],
    ["31 April is no date", { explicitDate: { month: 4, day: 31, year: 2026 } }, wed10, null],
    ["29 February of a common year is no date", { explicitDate: { month: 2, day: 29, year: 2027 } }, wed10, null],
    ["29 February without a year waits for a leap year", { explicitDate: { month: 2, day: 29, year: null } }, wed10, "2028-02-29 09:00"],
    ["29 February passed in a leap year rolls to the next leap year", { explicitDate: { month: 2, day: 29, year: null } }, at(2028, 3, 1, 10), "2032-02-29 09:00"],
    ["a deadline's eve while ahead", { weekday: { day: 5, nextWeeks: 0 }, deadline: true }, wed10, "2026-03-05 20:00"],
    ["a deadline whose eve passed", { weekday: { day: 5, nextWeeks: 0 }, deadline: true }, at(2026, 3, 5, 21), "2026-03-06 09:00"],
    ["a deadline with a time keeps the time", { dayOffset: 1, time: { hour: 8, minute: 0 }, deadline: true }, wed10, "2026-03-05 08:00"],
    ["a deadline today stays today", { dayOffset: 0, deadline: true }, wed10, "2026-03-04 09:00"],
    ["a deadline on today's date stays today, not next year", { explicitDate: { month: 3, day: 4, year: null }, deadline: true }, wed10, "2026-03-04 09:00"],
    ["a deadline on tomorrow's date late at night", { explicitDate: { month: 3, day: 5, year: null }, deadline: true }, at(2026, 3, 4, 21), "2026-03-05 09:00"],
  ])("%s", (_name, parts, now, expected) => expect(resolved(parts, now)).toBe(expected));

  it("does not change now", () => {
    const now = at(2026, 3, 4, 10, 7);
    const before = now.getTime();
    resolveDate({ ...emptyDateParts(), dayOffset: 2 }, now);
    expect(now.getTime()).toBe(before);
  });

  it("keeps the wall-clock time across a daylight-saving change", () => {
    // In zones with DST (New York, Berlin) one of these weeks has a 23-hour day.
    for (const start of [at(2026, 3, 5, 10), at(2026, 3, 26, 10), at(2026, 10, 22, 10)]) {
      expect(resolveDate({ ...emptyDateParts(), dayOffset: 7 }, start)?.getHours()).toBe(9);
    }
  });
});

describe("isPossibleMonthDay", () => {
  it.each<[number, number, number | null, boolean]>([
    [2, 29, null, true],
    [2, 30, null, false],
    [4, 31, null, false],
    [12, 31, null, true],
    [2, 29, 2028, true],
    [2, 29, 2100, false],
    [13, 1, null, false],
    [1, 0, null, false],
  ])("%i/%i in %s: %s", (month, day, year, expected) => expect(isPossibleMonthDay(month, day, year)).toBe(expected));
});

describe("inferAmPm", () => {
  it.each<[number, number, Date | null, number]>([
    [0, 0, null, 0],
    [12, 0, null, 12],
    [15, 0, null, 15],
    [1, 0, null, 13],
    [6, 30, null, 18],
    [7, 0, null, 7],
    [8, 0, at(2026, 3, 4, 14), 20],
    [8, 0, at(2026, 3, 4, 21), 8],
    [8, 0, at(2026, 3, 4, 10), 8],
    [11, 30, at(2026, 3, 4, 12, 0), 23],
    [9, 0, at(2026, 3, 4, 20, 59), 21],
    [9, 0, at(2026, 3, 4, 21, 0), 9],
  ])("%i:%i at %s gives %i", (hour, minute, now, expected) => expect(inferAmPm(hour, minute, now)).toBe(expected));
});

describe("rangeMinutes", () => {
  it.each<[number, number, number, number, boolean, number | null]>([
    [9, 0, 11, 0, false, 120],
    [15, 0, 5, 0, false, 120],
    [9, 0, 2, 0, false, 300],
    [21, 0, 10, 30, false, 90],
    [15, 0, 3, 0, false, 720],
    [15, 0, 15, 0, false, null],
    [22, 0, 2, 0, true, 240],
    [9, 0, 20, 0, true, 660],
    [23, 0, 0, 0, false, 60],
    [10, 0, 9, 0, true, 1380],
    [24, 0, 1, 0, false, 60],
  ])("%i:%i to %i:%i explicit %s", (h, m, eh, em, explicit, expected) =>
    expect(rangeMinutes({ hour: h, minute: m }, eh, em, explicit)).toBe(expected),
  );
});
