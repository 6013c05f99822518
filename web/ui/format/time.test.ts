import { afterEach, describe, expect, it } from "vitest";
import { dayStart, nextDayStart } from "../../core/days";
import { setRegion } from "../../locale";
import {
  dayKey,
  formatCountdown,
  formatDayLabel,
  formatDayTime,
  formatDetailDate,
  formatDetailWhen,
  formatMonthDay,
  formatSectionDate,
  formatTime,
  formatTimeRange,
  formatWeekday,
  minutesBetween,
  parseLeadInput,
  splitDuration,
} from "./time";
import { at, styles, thu, useStyle, zone, type Style } from "./test-fixtures";

type ByStyle = Record<Style, string>;

afterEach(() => useStyle("zh"));

function each(rows: [string, () => string, ByStyle][]) {
  describe.each(styles)("%s", (style) => {
    it.each(rows)("%s", (_name, run, expected) => {
      useStyle(style);
      expect(run()).toBe(expected[style]);
    });
  });
}

describe("formatTime", () => {
  each([
    ["afternoon", () => formatTime(thu(15, 5)), { zh: "15:05", en12: "3:05 PM", en24: "15:05" }],
    ["midnight", () => formatTime(thu(0)), { zh: "00:00", en12: "12:00 AM", en24: "00:00" }],
    ["noon", () => formatTime(thu(12)), { zh: "12:00", en12: "12:00 PM", en24: "12:00" }],
    ["morning", () => formatTime(thu(9, 5)), { zh: "09:05", en12: "9:05 AM", en24: "09:05" }],
    ["last minute of the day", () => formatTime(thu(23, 59)), { zh: "23:59", en12: "11:59 PM", en24: "23:59" }],
  ]);
});

describe("formatTimeRange", () => {
  each([
    ["ends the next day", () => formatTimeRange(thu(22), 180), { zh: "22:00–次日 01:00", en12: "10:00 PM–1:00 AM (+1)", en24: "22:00–01:00 (+1)" }],
    ["same half of the day", () => formatTimeRange(thu(9), 90), { zh: "09:00–10:30", en12: "9:00–10:30 AM", en24: "09:00–10:30" }],
    ["across noon", () => formatTimeRange(thu(11), 120), { zh: "11:00–13:00", en12: "11:00 AM–1:00 PM", en24: "11:00–13:00" }],
    ["ends exactly at midnight", () => formatTimeRange(thu(23), 60), { zh: "23:00–次日 00:00", en12: "11:00 PM–12:00 AM (+1)", en24: "23:00–00:00 (+1)" }],
  ]);
});

describe("days relative to now", () => {
  const now = thu(10);
  each([
    ["time today", () => formatDayTime(thu(15), now), { zh: "15:00", en12: "3:00 PM", en24: "15:00" }],
    ["time tomorrow", () => formatDayTime(thu(15, 0, 1), now), { zh: "明天 15:00", en12: "Tomorrow 3:00 PM", en24: "Tomorrow 15:00" }],
    ["time yesterday", () => formatDayTime(thu(15, 0, -1), now), { zh: "昨天 15:00", en12: "Yesterday 3:00 PM", en24: "Yesterday 15:00" }],
    ["time two days ahead", () => formatDayTime(thu(15, 0, 2), now), { zh: "3/7 15:00", en12: "Mar 7, 3:00 PM", en24: "Mar 7, 15:00" }],
    ["time a year ahead", () => formatDayTime(at(2027, 12, 31, 8), now), { zh: "12/31 08:00", en12: "Dec 31, 8:00 AM", en24: "Dec 31, 08:00" }],
    ["label today", () => formatDayLabel(thu(23, 59), now), { zh: "今天", en12: "Today", en24: "Today" }],
    ["label tomorrow", () => formatDayLabel(thu(0, 0, 1), now), { zh: "明天", en12: "Tomorrow", en24: "Tomorrow" }],
    ["label yesterday", () => formatDayLabel(thu(23, 59, -1), now), { zh: "昨天", en12: "Yesterday", en24: "Yesterday" }],
    ["label two days back", () => formatDayLabel(thu(12, 0, -2), now), { zh: "3/3", en12: "Mar 3", en24: "Mar 3" }],
    ["section date", () => formatSectionDate(thu(15)), { zh: "3月5日 周四", en12: "Thu, Mar 5", en24: "Thu, Mar 5" }],
    ["detail tomorrow", () => formatDetailWhen(thu(15), thu(10, 0, -1)), { zh: "明天 · 3月5日 周四 15:00", en12: "Tomorrow · Thu, Mar 5, 3:00 PM", en24: "Tomorrow · Thu, Mar 5, 15:00" }],
    ["detail far ahead", () => formatDetailWhen(thu(15, 0, 7), now), { zh: "3月12日 周四 15:00", en12: "Thu, Mar 12, 3:00 PM", en24: "Thu, Mar 12, 15:00" }],
    ["detail date today", () => formatDetailDate(thu(9), now), { zh: "今天 · 3月5日 周四", en12: "Today · Thu, Mar 5", en24: "Today · Thu, Mar 5" }],
    ["detail date yesterday", () => formatDetailDate(thu(9, 0, -1), now), { zh: "昨天 · 3月4日 周三", en12: "Yesterday · Wed, Mar 4", en24: "Yesterday · Wed, Mar 4" }],
    ["month and day", () => formatMonthDay(thu(15)), { zh: "3月5日", en12: "Mar 5", en24: "Mar 5" }],
    ["weekday 0 is Sunday", () => formatWeekday(0), { zh: "周日", en12: "Sun", en24: "Sun" }],
    ["weekday 6 is Saturday", () => formatWeekday(6), { zh: "周六", en12: "Sat", en24: "Sat" }],
  ]);
});

describe("English dates in a day-first region", () => {
  it.each<[string, () => string, string]>([
    ["other day", () => formatDayTime(thu(15, 0, 2), thu(10)), "7 Mar, 3:00 PM"],
    ["other date", () => formatDayLabel(thu(15, 0, 2), thu(10)), "7 Mar"],
    ["section date", () => formatSectionDate(thu(15)), "Thu 5 Mar"],
    ["month and day", () => formatMonthDay(thu(15)), "5 Mar"],
  ])("%s", (_name, run, expected) => {
    useStyle("en12", "GB");
    expect(run()).toBe(expected);
  });

  it("leaves the Chinese dates as they are", () => {
    useStyle("zh", "GB");
    expect(formatDayTime(thu(15, 0, 2), thu(10))).toBe("3/7 15:00");
    setRegion(null);
  });
});

// Days on which the clock changes: 23 hours in spring, 25 in autumn. The next calendar day
// must still be "tomorrow" from any time of the day before.
describe("daylight-saving days", () => {
  const changes: [string, number, number, number, string][] = [
    ["New York spring", 2025, 3, 9, "America/New_York"],
    ["New York autumn", 2025, 11, 2, "America/New_York"],
    ["Berlin spring", 2025, 3, 30, "Europe/Berlin"],
    ["Berlin autumn", 2025, 10, 26, "Europe/Berlin"],
  ];

  it.each(changes)("%s", (_name, y, m, d, changeZone) => {
    useStyle("en12");
    const changeDay = at(y, m, d, 12);
    if (zone === changeZone) {
      // The fixture really lands on the short or long day in its own zone.
      expect(nextDayStart(changeDay) - dayStart(changeDay)).not.toBe(86_400_000);
    }
    const pairs: [number, number][] = [
      [at(y, m, d - 1, 0), at(y, m, d, 23, 59)],
      [at(y, m, d - 1, 23, 59), at(y, m, d, 0)],
      [at(y, m, d, 0), at(y, m, d + 1, 23, 59)],
      [at(y, m, d, 23, 59), at(y, m, d + 1, 0)],
    ];
    for (const [now, later] of pairs) {
      expect(formatDayLabel(later, now)).toBe("Tomorrow");
      expect(formatDayLabel(now, later)).toBe("Yesterday");
    }
    // Two days on, across the change, is a date again.
    expect(formatDayLabel(at(y, m, d + 1, 0), at(y, m, d - 1, 23, 59))).not.toMatch(/^(Today|Tomorrow|Yesterday)$/);
    expect(dayKey(at(y, m, d, 23, 59))).toBe(`${y}-${String(m).padStart(2, "0")}-${String(d).padStart(2, "0")}`);
  });
});

describe("countdowns", () => {
  each([
    ["now", () => formatCountdown(0), { zh: "就是现在", en12: "Now", en24: "Now" }],
    ["overdue", () => formatCountdown(-20), { zh: "已过 20 分钟", en12: "Overdue by 20 min", en24: "Overdue by 20 min" }],
    ["hour and minute ahead", () => formatCountdown(61), { zh: "还有 1 小时 1 分钟", en12: "in 1 hr 1 min", en24: "in 1 hr 1 min" }],
    ["one day", () => formatCountdown(1440), { zh: "还有 1 天", en12: "in 1 day", en24: "in 1 day" }],
    ["two days", () => formatCountdown(2880), { zh: "还有 2 天", en12: "in 2 days", en24: "in 2 days" }],
    ["every part", () => formatCountdown(1440 + 125), { zh: "还有 1 天 2 小时 5 分钟", en12: "in 1 day 2 hr 5 min", en24: "in 1 day 2 hr 5 min" }],
    ["overdue by days, hours skipped", () => formatCountdown(-(2 * 1440 + 3)), { zh: "已过 2 天 3 分钟", en12: "Overdue by 2 days 3 min", en24: "Overdue by 2 days 3 min" }],
  ]);

  it("splits the absolute value into the parts above zero", () => {
    useStyle("en12");
    expect(splitDuration(-125)).toEqual([
      { value: 2, unit: "hr" },
      { value: 5, unit: "min" },
    ]);
    expect(splitDuration(0)).toEqual([]);
  });
});

describe("minutesBetween", () => {
  it.each([
    ["same clock minute", thu(10, 0) + 59_000, thu(10, 0) + 1_000, 0],
    ["one clock minute apart, two seconds in time", thu(10, 1) + 1_000, thu(10, 0) + 59_000, 1],
    ["backwards", thu(9, 40), thu(10, 0), -20],
  ])("%s", (_name, a, b, expected) => {
    expect(minutesBetween(a, b)).toBe(expected);
  });
});

describe("dayKey", () => {
  it.each([
    [thu(0), "2026-03-05"],
    [thu(23, 59), "2026-03-05"],
    [at(987, 1, 2, 12), "0987-01-02"],
  ])("%s", (ms, expected) => {
    expect(dayKey(ms)).toBe(expected);
  });
});

describe("parseLeadInput", () => {
  it.each<[string, number | null]>([
    ["", null],
    ["   ", null],
    ["0", null],
    ["1.5", null],
    ["10 min", null],
    ["-5", null],
    ["１５", null],
    ["1e3", null],
    ["144000000001", null],
    ["15", 15],
    [" 15 ", 15],
    ["007", 7],
  ])("%j", (text, expected) => {
    expect(parseLeadInput(text)).toBe(expected);
  });
});
