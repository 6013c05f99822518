import { describe, expect, it } from "vitest";
import { isDateOnlyRule, isValidCustomRule, nextCustomFireTime, reanchorCustomRule } from "./custom";
import { at, local, tod } from "./test-helpers";
import type { CustomRecurrenceRule, TimeOfDay } from "./types";

function rule(unit: CustomRecurrenceRule["unit"], rest: Partial<CustomRecurrenceRule> = {}): CustomRecurrenceRule {
  return { freq: "custom", unit, interval: 1, ...rest };
}

const everyWeekday = [1, 2, 3, 4, 5].map((day) => ({ day, nth: 0 }));

describe("isValidCustomRule", () => {
  it.each([
    ["the minimal rule", rule("day"), true],
    ["every key at its limits", rule("year", {
      interval: 1000,
      weekdays: [{ day: 7, nth: -53 }, { day: 1, nth: 53 }],
      monthDays: [-31, 31],
      months: [1, 12],
      setPositions: [-366, 366],
      weekStart: 7,
      dateOnly: true,
      end: { count: 100000 },
    }), true],
    ["an until end", rule("week", { end: { until: 1_700_000_000_000 } }), true],
    ["unknown keys are ignored", { ...rule("month"), colour: "red" }, true],
    ["interval 0", rule("week", { interval: 0 }), false],
    ["interval 1001", rule("week", { interval: 1001 }), false],
    ["interval 1.5", rule("week", { interval: 1.5 }), false],
    ["an unknown unit", { freq: "custom", unit: "hour", interval: 1 }, false],
    ["freq other than custom", { freq: "daily", unit: "day", interval: 1 }, false],
    ["a missing interval", { freq: "custom", unit: "day" }, false],
    ["an empty weekdays list", rule("week", { weekdays: [] }), false],
    ["weekdays null", { ...rule("week"), weekdays: null }, false],
    ["a weekday entry without nth", { ...rule("month"), weekdays: [{ day: 1 }] }, false],
    ["weekday 8", rule("month", { weekdays: [{ day: 8, nth: 0 }] }), false],
    ["nth 54", rule("month", { weekdays: [{ day: 1, nth: 54 }] }), false],
    ["month day 0", rule("month", { monthDays: [0] }), false],
    ["month day -32", rule("month", { monthDays: [-32] }), false],
    ["month 13", rule("year", { months: [13] }), false],
    ["set position 0", rule("month", { setPositions: [0] }), false],
    ["set position 367", rule("month", { setPositions: [367] }), false],
    ["weekStart 0", rule("week", { weekStart: 0 }), false],
    ["dateOnly as text", { ...rule("day"), dateOnly: "yes" }, false],
    ["end with both until and count", { ...rule("day"), end: { until: 0, count: 2 } }, false],
    ["end with neither", { ...rule("day"), end: {} }, false],
    ["count 0", rule("day", { end: { count: 0 } }), false],
    ["count 100001", rule("day", { end: { count: 100001 } }), false],
    ["an until with a fractional millisecond", rule("day", { end: { until: 1.5 } }), true],
    ["an until beyond the Date range", rule("day", { end: { until: 1e300 } }), false],
    ["an array", [], false],
    ["null", null, false],
  ] as [string, unknown, boolean][])("%s → %s", (_name, value, expected) => {
    expect(isValidCustomRule(value)).toBe(expected);
  });
});

describe("isDateOnlyRule", () => {
  it.each([
    [rule("day", { dateOnly: true }), true],
    [rule("day", { dateOnly: false }), false],
    [rule("day"), false],
    [{ freq: "daily" }, false],
    [null, false],
  ] as const)("%j → %s", (value, expected) => {
    expect(isDateOnlyRule(value as CustomRecurrenceRule | null)).toBe(expected);
  });
});

type Case = [name: string, rule: CustomRecurrenceRule, anchor: number, now: number, time: TimeOfDay, expected: number | null];

describe("nextCustomFireTime", () => {
  const nine = tod(9);
  const cases: Case[] = [
    ["the series start is the first instance, filters or not", rule("month", { monthDays: [15] }), at(2026, 3, 3, 9), at(2026, 3, 1), nine, at(2026, 3, 3, 9)],
    ["monthly on the 31st skips months without one", rule("month", { monthDays: [31] }), at(2026, 1, 31, 9), at(2026, 2, 1), nine, at(2026, 3, 31, 9)],
    ["…and April too", rule("month", { monthDays: [31] }), at(2026, 1, 31, 9), at(2026, 3, 31, 10), nine, at(2026, 5, 31, 9)],
    ["monthly started on the 31st without days behaves the same", rule("month"), at(2026, 1, 31, 9), at(2026, 2, 1), nine, at(2026, 3, 31, 9)],
    ["monthly on -1 fires on the last day of February", rule("month", { monthDays: [-1] }), at(2026, 1, 31, 9), at(2026, 2, 1), nine, at(2026, 2, 28, 9)],
    ["monthly on -30 has no day in February", rule("month", { monthDays: [-30] }), at(2026, 1, 2, 9), at(2026, 1, 3), nine, at(2026, 3, 2, 9)],
    ["last Friday of each month", rule("month", { weekdays: [{ day: 5, nth: -1 }] }), at(2026, 1, 30, 9), at(2026, 2, 1), nine, at(2026, 2, 27, 9)],
    ["last working weekday of March", rule("month", { weekdays: everyWeekday, setPositions: [-1] }), at(2026, 1, 30, 9), at(2026, 3, 1), nine, at(2026, 3, 31, 9)],
    ["last working weekday of May (the 31st is a Sunday)", rule("month", { weekdays: everyWeekday, setPositions: [-1] }), at(2026, 1, 30, 9), at(2026, 5, 1), nine, at(2026, 5, 29, 9)],
    ["the 29 February series waits for the next leap year", rule("year"), at(2024, 2, 29, 9), at(2024, 3, 1), nine, at(2028, 2, 29, 9)],
    ["…and skips 2100, which has no leap day", rule("year"), at(2096, 2, 29, 9), at(2096, 3, 1), nine, at(2104, 2, 29, 9)],
    ["the 20th Monday of each year", rule("year", { weekdays: [{ day: 1, nth: 20 }] }), at(2026, 5, 18, 9), at(2026, 6, 1), nine, at(2027, 5, 17, 9)],
    ["yearly in March on its last day", rule("year", { months: [3], monthDays: [-1] }), at(2026, 3, 31, 9), at(2026, 4, 1), nine, at(2027, 3, 31, 9)],
    ["the second 1st of the year, in the start year", rule("year", { monthDays: [1], setPositions: [2] }), at(2026, 1, 1, 9), at(2026, 1, 2), nine, at(2026, 2, 1, 9)],
    ["…and in the next year", rule("year", { monthDays: [1], setPositions: [2] }), at(2026, 1, 1, 9), at(2026, 2, 2), nine, at(2027, 2, 1, 9)],
    ["every 5 months crosses the year", rule("month", { interval: 5 }), at(2026, 10, 15, 9), at(2026, 10, 16), nine, at(2027, 3, 15, 9)],
    ["a day filter no date can meet ends after the cap", rule("day", { interval: 7, weekdays: [{ day: 2, nth: 0 }] }), at(2026, 3, 2, 9), at(2026, 3, 3), nine, null],
    ["an until before the start: nothing at all", rule("day", { end: { until: at(2026, 3, 1) } }), at(2026, 3, 2, 9), at(2026, 2, 1), nine, null],
    ["the instance at the until time itself still fires", rule("day", { end: { until: at(2026, 3, 4, 9) } }), at(2026, 3, 2, 9), at(2026, 3, 3, 10), nine, at(2026, 3, 4, 9)],
    ["after the until time: nothing", rule("day", { end: { until: at(2026, 3, 4, 9) } }), at(2026, 3, 2, 9), at(2026, 3, 4, 10), nine, null],
    ["a daily series of decades jumps over its past", rule("day"), at(1990, 1, 1, 9), at(2026, 3, 3, 10), nine, at(2026, 3, 4, 9)],
    ["a counted series from years ago is walked from its start", rule("day", { end: { count: 100000 } }), at(2020, 1, 1, 9), at(2026, 3, 3, 10), nine, at(2026, 3, 4, 9)],
    ["a counted series used up in the past has ended", rule("week", { end: { count: 10 } }), at(2020, 1, 1, 9), at(2026, 3, 3, 10), nine, null],
    ["Monday at 24:00 ends Monday", rule("week", { weekdays: [{ day: 1, nth: 0 }] }), at(2026, 3, 2), at(2026, 3, 3, 0, 30), tod(24), at(2026, 3, 10, 0)],
  ];
  it.each(cases)("%s", (_name, r, anchor, now, time, expected) => {
    expect(local(nextCustomFireTime(r, now, time, anchor))).toBe(local(expected));
  });

  /** The instances of a series in order, asking again after each one. */
  function series(r: CustomRecurrenceRule, anchor: number, time: TimeOfDay, n: number): (string | null)[] {
    const out: (string | null)[] = [];
    let now = anchor - 1;
    for (let i = 0; i < n; i++) {
      const t = nextCustomFireTime(r, now, time, anchor);
      out.push(local(t));
      if (t === null) break;
      now = t;
    }
    return out;
  }

  it("every second week on Tuesday and Thursday, started on a Wednesday", () => {
    const r = rule("week", { interval: 2, weekdays: [{ day: 2, nth: 0 }, { day: 4, nth: 0 }], weekStart: 1 });
    expect(series(r, at(2026, 1, 7, 9), tod(9), 5)).toEqual([
      "2026-01-07 09:00",
      "2026-01-08 09:00",
      "2026-01-20 09:00",
      "2026-01-22 09:00",
      "2026-02-03 09:00",
    ]);
  });

  it("a week starting on Sunday shifts which Tuesday is in the second week", () => {
    // Started on Sunday 2026-01-11, the week 11-17 Jan holds Tuesday the 13th.
    const r = rule("week", { interval: 2, weekdays: [{ day: 2, nth: 0 }], weekStart: 7 });
    expect(series(r, at(2026, 1, 11, 9), tod(9), 3)).toEqual(["2026-01-11 09:00", "2026-01-13 09:00", "2026-01-27 09:00"]);
  });

  it("count 3: the start and the next two matching instances, then nothing", () => {
    const r = rule("week", { weekdays: [{ day: 1, nth: 0 }, { day: 5, nth: 0 }], end: { count: 3 } });
    expect(series(r, at(2026, 3, 4, 9), tod(9), 4)).toEqual(["2026-03-04 09:00", "2026-03-06 09:00", "2026-03-09 09:00", null]);
  });

  it("keeps the wall-clock time across daylight-saving changes", () => {
    const r = rule("week");
    const spring = series(r, at(2026, 3, 1, 9), tod(9), 4);
    expect(spring).toEqual(["2026-03-01 09:00", "2026-03-08 09:00", "2026-03-15 09:00", "2026-03-22 09:00"]);
    const autumn = series(r, at(2026, 10, 18, 9), tod(9), 4);
    expect(autumn).toEqual(["2026-10-18 09:00", "2026-10-25 09:00", "2026-11-01 09:00", "2026-11-08 09:00"]);
  });
});

describe("reanchorCustomRule", () => {
  const weekly = rule("week");
  const now = at(2026, 3, 3, 10);

  it("an unchanged rule keeps counting from its old start", () => {
    expect(reanchorCustomRule({ ...weekly }, weekly, at(2026, 2, 10, 9), now, tod(9))).toEqual({
      fireAt: at(2026, 3, 10, 9),
      seriesAt: at(2026, 2, 10, 9),
    });
  });

  it("a changed interval starts a new series today at the time of day", () => {
    expect(reanchorCustomRule(rule("week", { interval: 2 }), weekly, at(2026, 2, 10, 9), now, tod(9))).toEqual({
      fireAt: at(2026, 3, 17, 9),
      seriesAt: at(2026, 3, 3, 9),
    });
  });

  it("a new series whose time is still ahead today fires today", () => {
    expect(reanchorCustomRule(weekly, null, at(2026, 2, 10, 9), now, tod(18))).toEqual({
      fireAt: at(2026, 3, 3, 18),
      seriesAt: at(2026, 3, 3, 18),
    });
  });

  it("a series that has ended answers null", () => {
    const once = rule("day", { end: { count: 1 } });
    expect(reanchorCustomRule(once, { ...once }, at(2026, 2, 10, 9), now, tod(9))).toBeNull();
  });
});
