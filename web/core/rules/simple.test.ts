import { describe, expect, it } from "vitest";
import { nextFireTime } from "./index";
import { matchesSimpleRule, nextSimpleFireTime } from "./simple";
import { at, local, tod, zone } from "./test-helpers";
import type { SimpleRecurrenceRule, TimeOfDay } from "./types";

type Case = [name: string, rule: SimpleRecurrenceRule, now: number, time: TimeOfDay, anchor: number | undefined, expected: number | null];

function check([, rule, now, time, anchor, expected]: Case): void {
  expect(local(nextSimpleFireTime(rule, now, time, anchor))).toBe(local(expected));
  expect(nextSimpleFireTime(rule, now, time, anchor)).toBe(expected);
}

const daily: SimpleRecurrenceRule = { freq: "daily" };
const workday: SimpleRecurrenceRule = { freq: "workday" };

describe("nextSimpleFireTime", () => {
  const cases: Case[] = [
    // 2026-03-03 is a Tuesday.
    ["daily after its time fires tomorrow", daily, at(2026, 3, 3, 10), tod(9), undefined, at(2026, 3, 4, 9)],
    ["daily before its time fires today", daily, at(2026, 3, 3, 8), tod(9), undefined, at(2026, 3, 3, 9)],
    ["daily exactly at its time fires tomorrow", daily, at(2026, 3, 3, 9), tod(9), undefined, at(2026, 3, 4, 9)],
    ["weekly [1, 3] on a Wednesday after its time fires Monday", { freq: "weekly", weekdays: [1, 3] }, at(2026, 3, 4, 10), tod(9), undefined, at(2026, 3, 9, 9)],
    ["weekly [7] wraps into the next week", { freq: "weekly", weekdays: [7] }, at(2026, 3, 8, 9, 30), tod(9), undefined, at(2026, 3, 15, 9)],
    ["monthlyDay 31 in April fires on the 30th", { freq: "monthlyDay", day: 31 }, at(2026, 4, 15, 8), tod(9), undefined, at(2026, 4, 30, 9)],
    ["monthlyDay 31 after April's last day fires on 31 May", { freq: "monthlyDay", day: 31 }, at(2026, 4, 30, 10), tod(9), undefined, at(2026, 5, 31, 9)],
    ["monthlyDay 30 in a leap February fires on the 29th", { freq: "monthlyDay", day: 30 }, at(2028, 2, 10), tod(9), undefined, at(2028, 2, 29, 9)],
    ["monthlyDay 29 in a common February fires on the 28th", { freq: "monthlyDay", day: 29 }, at(2027, 2, 10), tod(9), undefined, at(2027, 2, 28, 9)],
    ["monthlyDay 29 in 2100 (no leap day) fires on the 28th", { freq: "monthlyDay", day: 29 }, at(2100, 2, 1), tod(9), undefined, at(2100, 2, 28, 9)],
    ["monthlyDay 29 in 2000 (a leap year) fires on the 29th", { freq: "monthlyDay", day: 29 }, at(2000, 2, 1), tod(9), undefined, at(2000, 2, 29, 9)],
    ["everyNDays 3 without anchor never fires today", { freq: "everyNDays", n: 3 }, at(2026, 3, 3, 8), tod(9), undefined, at(2026, 3, 6, 9)],
    ["everyNDays 3 counts from the anchor's day", { freq: "everyNDays", n: 3 }, at(2026, 3, 5, 12), tod(9), at(2026, 3, 1, 9), at(2026, 3, 7, 9)],
    ["everyNDays with an anchor in the future fires n days after it", { freq: "everyNDays", n: 2 }, at(2026, 3, 1, 12), tod(9), at(2026, 3, 10, 9), at(2026, 3, 12, 9)],
    ["workday skips 国庆节 to the Thursday after it", workday, at(2026, 9, 30, 10), tod(9), undefined, at(2026, 10, 8, 9)],
    ["workday fires on a make-up Saturday", workday, at(2026, 10, 9, 10), tod(9), undefined, at(2026, 10, 10, 9)],
    ["workday over 春节 2027 fires on the make-up Sunday", workday, at(2027, 2, 4, 10), tod(9), undefined, at(2027, 2, 14, 9)],
    ["workday skips 补班-free weekends outside the table", workday, at(2025, 6, 6, 10), tod(9), undefined, at(2025, 6, 9, 9)],
    ["workday after the table is Monday to Friday", workday, at(2027, 12, 3, 10), tod(9), undefined, at(2027, 12, 6, 9)],
  ];
  it.each(cases)("%s", (...c) => check(c));
});

describe("long every-n-days gaps are counted by calendar days", () => {
  const cases: Case[] = [
    ["every 400 days, first instance", { freq: "everyNDays", n: 400 }, at(2026, 6, 1), tod(9), at(2026, 1, 1, 9), at(2027, 2, 5, 9)],
    ["every 400 days, second instance across a leap February", { freq: "everyNDays", n: 400 }, at(2027, 3, 1), tod(9), at(2026, 1, 1, 9), at(2028, 3, 11, 9)],
    ["every 60 weeks lands on the anchor's weekday", { freq: "everyNDays", n: 420 }, at(2026, 1, 6), tod(7, 30), at(2026, 1, 5, 7, 30), at(2027, 3, 1, 7, 30)],
    ["every 1000 days without anchor", { freq: "everyNDays", n: 1000 }, at(2026, 1, 1, 8), tod(9), undefined, at(2028, 9, 27, 9)],
  ];
  it.each(cases)("%s", (...c) => check(c));
});

describe("times of 24:00 and later belong to the day they end", () => {
  const monday: SimpleRecurrenceRule = { freq: "weekly", weekdays: [1] };
  const cases: Case[] = [
    ["every Monday at 24:00 fires as Monday ends", monday, at(2026, 3, 2, 10), tod(24), undefined, at(2026, 3, 3, 0)],
    ["asked on Tuesday just after, it waits for next Monday's end", monday, at(2026, 3, 3, 0, 30), tod(24), undefined, at(2026, 3, 10, 0)],
    ["asked late on Sunday, Monday's end is still ahead", monday, at(2026, 3, 1, 23), tod(24), undefined, at(2026, 3, 3, 0)],
    ["25:30 on a Monday is 01:30 on Tuesday, even asked after Tuesday's midnight", monday, at(2026, 3, 3, 0, 45), tod(25, 30), undefined, at(2026, 3, 3, 1, 30)],
    ["daily at 24:00 late in the day fires at the coming midnight", daily, at(2026, 3, 2, 23), tod(24), undefined, at(2026, 3, 3, 0)],
    ["monthlyDay 31 at 24:00 fires as 30 April ends", { freq: "monthlyDay", day: 31 }, at(2026, 4, 20), tod(24), undefined, at(2026, 5, 1, 0)],
    ["workday at 24:00 on the last day before 国庆节", workday, at(2026, 9, 30, 12), tod(24), undefined, at(2026, 10, 1, 0)],
    ["everyNDays 3 at 24:00 without anchor: the third day's end", { freq: "everyNDays", n: 3 }, at(2026, 3, 2, 10), tod(24), undefined, at(2026, 3, 6, 0)],
  ];
  it.each(cases)("%s", (...c) => check(c));
});

describe("rules that can never match have ended", () => {
  it.each([
    ["weekly with no weekdays", { freq: "weekly", weekdays: [] }],
    ["weekly with only out-of-range weekdays", { freq: "weekly", weekdays: [0, 8] }],
    ["monthlyDay 0", { freq: "monthlyDay", day: 0 }],
    ["monthlyDay 1.5", { freq: "monthlyDay", day: 1.5 }],
    ["everyNDays 0", { freq: "everyNDays", n: 0 }],
    ["everyNDays -2", { freq: "everyNDays", n: -2 }],
    ["everyNDays 2.5", { freq: "everyNDays", n: 2.5 }],
  ] as [string, SimpleRecurrenceRule][])("%s", (_name, rule) => {
    expect(nextSimpleFireTime(rule, at(2026, 3, 3, 10), tod(9))).toBeNull();
    expect(nextFireTime(rule, at(2026, 3, 3, 10), tod(9), at(2026, 1, 1, 9))).toBeNull();
  });

  it("an every-n-days count beyond the calendar ends instead of answering an invalid time", () => {
    expect(nextSimpleFireTime({ freq: "everyNDays", n: 1e12 }, at(2026, 3, 3), tod(9), at(2026, 3, 1, 9))).toBeNull();
  });
});

describe("matchesSimpleRule", () => {
  it.each([
    ["everyNDays never matches the anchor day itself", { freq: "everyNDays", n: 1 }, at(2026, 3, 1, 23), at(2026, 3, 1, 1), false],
    ["everyNDays matches by local days, whatever the hours", { freq: "everyNDays", n: 2 }, at(2026, 3, 3, 0, 5), at(2026, 3, 1, 23, 55), true],
    ["weekly matches the listed ISO weekday (Sunday = 7)", { freq: "weekly", weekdays: [7] }, at(2026, 3, 8, 12), at(2026, 3, 1), true],
    ["monthlyDay 31 matches 28 February of a common year", { freq: "monthlyDay", day: 31 }, at(2027, 2, 28, 12), at(2027, 1, 1), true],
    ["monthlyDay 31 does not match 28 February of a leap year", { freq: "monthlyDay", day: 31 }, at(2028, 2, 28, 12), at(2028, 1, 1), false],
  ] as [string, SimpleRecurrenceRule, number, number, boolean][])("%s", (_n, rule, day, anchor, expected) => {
    expect(matchesSimpleRule(rule, day, anchor)).toBe(expected);
  });
});

// Daylight-saving days: every instance keeps its wall-clock time, so the gap between two
// instances is 23 or 25 hours around a change, never a fixed 24.
describe("daylight-saving days", () => {
  const changes: Record<string, { spring: [number, number, number]; autumn: [number, number, number] }> = {
    "America/New_York": { spring: [2026, 3, 8], autumn: [2026, 11, 1] },
    "Europe/Berlin": { spring: [2026, 3, 29], autumn: [2026, 10, 25] },
    "Asia/Shanghai": { spring: [2026, 3, 8], autumn: [2026, 11, 1] },
  };
  const days = changes[zone] ?? changes["Asia/Shanghai"]!;

  it.each([
    ["spring", days.spring],
    ["autumn", days.autumn],
  ] as const)("a daily 09:00 keeps 09:00 across the %s change", (_s, [y, m, d]) => {
    const t = nextSimpleFireTime(daily, at(y, m, d - 1, 10), tod(9));
    expect(local(t)).toBe(local(at(y, m, d, 9)));
    expect(new Date(t!).getHours()).toBe(9);
  });

  it.each([
    ["spring", days.spring],
    ["autumn", days.autumn],
  ] as const)("every 7 days keeps its weekday and hour across the %s change", (_s, [y, m, d]) => {
    const t = nextSimpleFireTime({ freq: "everyNDays", n: 7 }, at(y, m, d - 3, 12), tod(8, 15), at(y, m, d - 5, 8, 15));
    expect(local(t)).toBe(local(at(y, m, d + 2, 8, 15)));
  });

  it.runIf(zone === "America/New_York")("a skipped 02:30 resolves by the platform's rule and still fires once that day", () => {
    // 2026-03-08 02:00 EST jumps to 03:00 EDT: the wall clock never shows 02:30.
    const t = nextSimpleFireTime(daily, at(2026, 3, 7, 10), tod(2, 30));
    expect(t).toBe(new Date(2026, 2, 8, 2, 30).getTime());
    expect(new Date(t!).getDate()).toBe(8);
    // After that day's instance the next one is back at 02:30 on the 9th.
    expect(local(nextSimpleFireTime(daily, t!, tod(2, 30)))).toBe("2026-03-09 02:30");
  });

  it.runIf(zone === "America/New_York")("a repeated 01:30 fires at its first occurrence, and only once", () => {
    // 2026-11-01 01:59 EDT is followed by 01:00 EST.
    const first = nextSimpleFireTime(daily, at(2026, 10, 31, 10), tod(1, 30));
    expect(first).toBe(Date.UTC(2026, 10, 1, 5, 30));
    // Asked between the two 01:30s, the day's instance has passed: next is the 2nd.
    const between = Date.UTC(2026, 10, 1, 5, 45);
    expect(nextSimpleFireTime(daily, between, tod(1, 30))).toBe(Date.UTC(2026, 10, 2, 6, 30));
  });

  it.runIf(zone === "Europe/Berlin")("a skipped 02:30 and a repeated 02:30 in Berlin", () => {
    const spring = nextSimpleFireTime(daily, at(2026, 3, 28, 10), tod(2, 30));
    expect(spring).toBe(new Date(2026, 2, 29, 2, 30).getTime());
    expect(new Date(spring!).getDate()).toBe(29);
    const autumn = nextSimpleFireTime(daily, at(2026, 10, 24, 10), tod(2, 30));
    expect(autumn).toBe(Date.UTC(2026, 9, 25, 0, 30)); // 02:30 CEST, the first of the two
    expect(nextSimpleFireTime(daily, Date.UTC(2026, 9, 25, 0, 45), tod(2, 30))).toBe(Date.UTC(2026, 9, 26, 1, 30));
  });
});

describe("nextFireTime", () => {
  it("counts a simple rule from now when no anchor is given", () => {
    expect(nextFireTime({ freq: "everyNDays", n: 2 }, at(2026, 3, 3, 8), tod(9))).toBe(at(2026, 3, 5, 9));
  });

  it("accepts a Date for now", () => {
    expect(nextFireTime(daily, new Date(2026, 2, 3, 10), tod(9))).toBe(at(2026, 3, 4, 9));
  });

  it("sends a custom rule to the custom search, anchored at now when no anchor is given", () => {
    const rule = { freq: "custom", unit: "day", interval: 2 } as const;
    expect(nextFireTime(rule, at(2026, 3, 3, 8), tod(9))).toBe(at(2026, 3, 3, 9));
    expect(nextFireTime(rule, at(2026, 3, 3, 10), tod(9))).toBe(at(2026, 3, 5, 9));
    expect(nextFireTime(rule, at(2026, 3, 3, 10), tod(9), at(2026, 3, 2, 9))).toBe(at(2026, 3, 4, 9));
  });
});
