import { afterEach, describe, expect, it } from "vitest";
import type { CustomRecurrenceRule, RecurrenceRule } from "../../core/rules/types";
import { setLanguage } from "../../locale";
import { describeRule, ordinal } from "./rules";
import { at, useStyle } from "./test-fixtures";

afterEach(() => useStyle("zh"));

function custom(fields: Partial<CustomRecurrenceRule>): CustomRecurrenceRule {
  return { freq: "custom", unit: "week", interval: 1, ...fields };
}

const workweek = [1, 2, 3, 4, 5].map((day) => ({ day, nth: 0 }));

const cases: [string, RecurrenceRule, string, string][] = [
  ["daily", { freq: "daily" }, "每天", "Daily"],
  ["weekly on three days", { freq: "weekly", weekdays: [1, 3, 5] }, "每周一、三、五", "Every Mon, Wed, Fri"],
  ["weekly Monday to Friday", { freq: "weekly", weekdays: [1, 2, 3, 4, 5] }, "每周一、二、三、四、五", "Weekdays"],
  ["weekly at the weekend", { freq: "weekly", weekdays: [6, 7] }, "每周六、日", "Weekends"],
  ["weekly every day", { freq: "weekly", weekdays: [1, 2, 3, 4, 5, 6, 7] }, "每周一、二、三、四、五、六、日", "Daily"],
  // Chinese keeps the stored order; English sorts before it names the days.
  ["weekly unsorted", { freq: "weekly", weekdays: [7, 6] }, "每周日、六", "Weekends"],
  ["weekly unsorted, listed", { freq: "weekly", weekdays: [5, 1] }, "每周五、一", "Every Mon, Fri"],
  ["workdays", { freq: "workday" }, "每个工作日", "Workdays (CN holidays)"],
  ["every 14 days", { freq: "everyNDays", n: 14 }, "每14天", "Every 2 weeks"],
  ["every 7 days", { freq: "everyNDays", n: 7 }, "每7天", "Weekly"],
  ["every 10 days", { freq: "everyNDays", n: 10 }, "每10天", "Every 10 days"],
  ["monthly on a day", { freq: "monthlyDay", day: 22 }, "每月22号", "Monthly on the 22nd"],
  ["custom weekly on two days", custom({ weekdays: [{ day: 1, nth: 0 }, { day: 3, nth: 0 }] }), "每周一、周三", "Weekly on Mon, Wed"],
  [
    "custom fortnightly on two days",
    custom({ interval: 2, weekdays: [{ day: 1, nth: 0 }, { day: 3, nth: 0 }] }),
    "每2周的周一、周三",
    "Every 2 weeks on Mon, Wed",
  ],
  ["custom weekly with nothing more", custom({}), "每周", "Weekly"],
  ["custom every 3 days", custom({ unit: "day", interval: 3 }), "每3天", "Every 3 days"],
  ["custom monthly, last Friday", custom({ unit: "month", weekdays: [{ day: 5, nth: -1 }] }), "每月最后一个周五", "Monthly on the last Fri"],
  ["custom monthly, second Sunday", custom({ unit: "month", weekdays: [{ day: 7, nth: 2 }] }), "每月第2个周日", "Monthly on the 2nd Sun"],
  [
    "custom monthly, second to last Tuesday",
    custom({ unit: "month", weekdays: [{ day: 2, nth: -2 }] }),
    "每月倒数第2个周二",
    "Monthly on the 2nd to last Tue",
  ],
  ["custom monthly, first and last day", custom({ unit: "month", monthDays: [1, -1] }), "每月1号、最后一天", "Monthly on the 1st, the last day"],
  ["custom monthly, third to last day", custom({ unit: "month", monthDays: [-3] }), "每月倒数第3天", "Monthly on the 3rd to last day"],
  ["custom every 2 months on the 15th", custom({ unit: "month", interval: 2, monthDays: [15] }), "每2个月的15号", "Every 2 months on the 15th"],
  ["custom yearly in March on the 5th", custom({ unit: "year", months: [3], monthDays: [5] }), "每年3月的5号", "Yearly in Mar on the 5th"],
  ["custom yearly in two months, no day", custom({ unit: "year", months: [1, 7] }), "每年1月、7月", "Yearly in Jan, Jul"],
  ["custom every 2 years", custom({ unit: "year", interval: 2 }), "每2年", "Every 2 years"],
  [
    "custom monthly, last workday",
    custom({ unit: "month", weekdays: workweek, setPositions: [-1] }),
    "每月最后一个 (周一、周二、周三、周四、周五)",
    "Monthly on last (Mon, Tue, Wed, Thu, Fri)",
  ],
  [
    "custom monthly, first and second to last weekend day",
    custom({ unit: "month", weekdays: [{ day: 6, nth: 0 }, { day: 7, nth: 0 }], setPositions: [1, -2] }),
    "每月第1个、倒数第2个 (周六、周日)",
    "Monthly on 1st, 2nd to last (Sat, Sun)",
  ],
  // Positions apply only to a plain weekday list; with an nth weekday they are left out.
  [
    "custom positions beside an nth weekday",
    custom({ unit: "month", weekdays: [{ day: 1, nth: 1 }, { day: 5, nth: 0 }], setPositions: [-1] }),
    "每月第1个周一、周五",
    "Monthly on the 1st Mon, Fri",
  ],
  [
    "custom with month days and weekdays",
    custom({ unit: "month", monthDays: [13], weekdays: [{ day: 5, nth: 0 }] }),
    "每月13号、周五",
    "Monthly on the 13th, Fri",
  ],
  ["custom with a count", custom({ unit: "day", end: { count: 10 } }), "每天，共10次", "Daily, 10 times"],
  [
    "custom with an end date",
    custom({ unit: "month", weekdays: [{ day: 5, nth: -1 }], end: { until: at(2027, 3, 5, 23, 59) } }),
    "每月最后一个周五，到2027年3月5日",
    "Monthly on the last Fri, until Mar 5, 2027",
  ],
];

describe("describeRule", () => {
  it.each(cases)("%s", (_name, rule, zh, en) => {
    setLanguage("zh");
    expect(describeRule(rule)).toBe(zh);
    setLanguage("en");
    expect(describeRule(rule)).toBe(en);
  });

  it("writes the end date in the US form whatever the region", () => {
    useStyle("en12", "GB");
    expect(describeRule(custom({ unit: "day", end: { until: at(2027, 3, 5, 0, 30) } }))).toBe("Daily, until Mar 5, 2027");
  });
});

describe("ordinal", () => {
  it.each([
    [1, "1st"],
    [2, "2nd"],
    [3, "3rd"],
    [4, "4th"],
    [11, "11th"],
    [12, "12th"],
    [13, "13th"],
    [21, "21st"],
    [22, "22nd"],
    [23, "23rd"],
    [101, "101st"],
    [111, "111th"],
    [112, "112th"],
    [366, "366th"],
  ])("%i", (n, expected) => {
    expect(ordinal(n)).toBe(expected);
  });
});
