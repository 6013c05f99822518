import { afterEach, describe, expect, it } from "vitest";
import type { OccurrenceState } from "../../core/model";
import { notifRequestId } from "../../reminders/ids";
import {
  dayWord,
  earlyAlertNote,
  isOpenOccurrence,
  isRinging,
  leadChoices,
  leadLabel,
  rangeIfMoved,
  rowTimeText,
  statusOf,
  type RowStatus,
  type SectionKey,
  type TaskItem,
} from "./rows";
import { item, minute, styles, thu, useStyle, type Style } from "./test-fixtures";

afterEach(() => useStyle("zh"));

type ByStyle<T> = Record<Style, T>;

/** A reminder at 15:00 today with a ten-minute lead whose early notification is the planned one. */
function withLead(alertAt = thu(15), lead = 10): TaskItem {
  return item({ leadMin: lead }, alertAt, { waveAlarmIds: [notifRequestId("o1", alertAt - lead * minute, 0)] });
}

function each<T>(rows: [string, () => T, ByStyle<T>][]) {
  describe.each(styles)("%s", (style) => {
    it.each(rows)("%s", (_name, run, expected) => {
      useStyle(style);
      expect(run()).toEqual(expected[style]);
    });
  });
}

describe("dayWord", () => {
  const now = thu(10);
  each<string>([
    ["today", () => dayWord(thu(23), now), { zh: "今天", en12: "Today", en24: "Today" }],
    ["tomorrow", () => dayWord(thu(8, 0, 1), now), { zh: "明天 周五", en12: "Tomorrow, Fri", en24: "Tomorrow, Fri" }],
    ["yesterday", () => dayWord(thu(8, 0, -1), now), { zh: "昨天 周三", en12: "Yesterday, Wed", en24: "Yesterday, Wed" }],
    ["two days ahead", () => dayWord(thu(8, 0, 2), now), { zh: "3月7日 周六", en12: "Sat, Mar 7", en24: "Sat, Mar 7" }],
  ]);
});

describe("statusOf", () => {
  const status = (chip: [string, RowStatus["chip"]["tone"]], when: RowStatus["when"]): RowStatus => ({
    chip: { text: chip[0], tone: chip[1] },
    when,
  });

  each<RowStatus>([
    [
      "completed",
      () => statusOf(item({}, thu(15), { state: "completed", completedAt: thu(15, 5) }), thu(16)),
      {
        zh: status(["今天 15:05 完成", "done"], null),
        en12: status(["Done · Today 3:05 PM", "done"], null),
        en24: status(["Done · Today 15:05", "done"], null),
      },
    ],
    [
      "completed without a completion time",
      () => statusOf(item({}, thu(9, 0, -1), { state: "completed" }), thu(16)),
      {
        zh: status(["昨天 周三 09:00 完成", "done"], null),
        en12: status(["Done · Yesterday, Wed 9:00 AM", "done"], null),
        en24: status(["Done · Yesterday, Wed 09:00", "done"], null),
      },
    ],
    [
      "noted",
      () => statusOf(item({}, thu(9), { state: "noted" }), thu(16)),
      {
        zh: status(["记录 · 没有提醒时间", "plain"], null),
        en12: status(["Note · No reminder time", "plain"], null),
        en24: status(["Note · No reminder time", "plain"], null),
      },
    ],
    [
      "scheduled 2 hours 5 minutes ahead",
      () => statusOf(item({}, thu(15)), thu(12, 55)),
      {
        zh: status(["还有 2 小时", "plain"], { label: "今天", time: "15:00", accent: false, countdown: "还有 2 小时 5 分钟", sub: null }),
        en12: status(["In 2 hr", "plain"], { label: "Today", time: "3:00 PM", accent: false, countdown: "in 2 hr 5 min", sub: null }),
        en24: status(["In 2 hr", "plain"], { label: "Today", time: "15:00", accent: false, countdown: "in 2 hr 5 min", sub: null }),
      },
    ],
    [
      "repeating, tomorrow, with a range",
      () => statusOf(item({ recurrence: { freq: "daily" }, durationMin: 90 }, thu(15, 0, 1)), thu(12, 55)),
      {
        zh: status(["还有 1 天", "plain"], { label: "下一次 · 明天 周五", time: "15:00–16:30", accent: false, countdown: "还有 1 天 2 小时 5 分钟", sub: null }),
        en12: status(["In 1 day", "plain"], { label: "Next · Tomorrow, Fri", time: "3:00–4:30 PM", accent: false, countdown: "in 1 day 2 hr 5 min", sub: null }),
        en24: status(["In 1 day", "plain"], { label: "Next · Tomorrow, Fri", time: "15:00–16:30", accent: false, countdown: "in 1 day 2 hr 5 min", sub: null }),
      },
    ],
    [
      "lead time reached: ringing early",
      () => statusOf(withLead(), thu(14, 50)),
      {
        zh: status(["正在提醒", "ringing"], { label: "今天", time: "15:00", accent: true, countdown: "还有 10 分钟", sub: "14:50 提醒" }),
        en12: status(["Due now", "ringing"], { label: "Today", time: "3:00 PM", accent: true, countdown: "in 10 min", sub: "Reminds 2:50 PM" }),
        en24: status(["Due now", "ringing"], { label: "Today", time: "15:00", accent: true, countdown: "in 10 min", sub: "Reminds 14:50" }),
      },
    ],
    [
      "lead time not yet reached: counts down to the early alert",
      () => statusOf(withLead(), thu(14, 49)),
      {
        zh: status(["还有 1 分钟", "plain"], { label: "今天", time: "15:00", accent: false, countdown: "还有 1 分钟", sub: "14:50 提醒" }),
        en12: status(["In 1 min", "plain"], { label: "Today", time: "3:00 PM", accent: false, countdown: "in 1 min", sub: "Reminds 2:50 PM" }),
        en24: status(["In 1 min", "plain"], { label: "Today", time: "15:00", accent: false, countdown: "in 1 min", sub: "Reminds 14:50" }),
      },
    ],
    [
      "missed repeating reminder: no next prefix",
      () => statusOf(item({ recurrence: { freq: "daily" } }, thu(9), { state: "missed" }), thu(9, 20)),
      {
        zh: status(["过期", "overdue"], { label: "今天", time: "09:00", accent: true, countdown: "已过 20 分钟", sub: null }),
        en12: status(["Overdue", "overdue"], { label: "Today", time: "9:00 AM", accent: true, countdown: "Overdue by 20 min", sub: null }),
        en24: status(["Overdue", "overdue"], { label: "Today", time: "09:00", accent: true, countdown: "Overdue by 20 min", sub: null }),
      },
    ],
    [
      "within the alert's own minute",
      () => statusOf(item({}, thu(15)), thu(15) + 30_000),
      {
        zh: status(["正在提醒", "ringing"], { label: "今天", time: "15:00", accent: true, countdown: "就是现在", sub: null }),
        en12: status(["Due now", "ringing"], { label: "Today", time: "3:00 PM", accent: true, countdown: "Now", sub: null }),
        en24: status(["Due now", "ringing"], { label: "Today", time: "15:00", accent: true, countdown: "Now", sub: null }),
      },
    ],
    [
      "date-only in three days",
      () => statusOf(item({}, thu(9, 0, 3), { dateOnly: true }), thu(20)),
      {
        zh: status(["还有 3 天", "plain"], { label: "3月8日 周日", time: "3/8", accent: false, countdown: "不设时刻", sub: null }),
        en12: status(["In 3 days", "plain"], { label: "Sun, Mar 8", time: "Mar 8", accent: false, countdown: "No time", sub: null }),
        en24: status(["In 3 days", "plain"], { label: "Sun, Mar 8", time: "Mar 8", accent: false, countdown: "No time", sub: null }),
      },
    ],
    [
      "date-only today, after its 09:00",
      () => statusOf(item({}, thu(9), { dateOnly: true }), thu(20)),
      {
        zh: status(["今天", "plain"], { label: "3月5日 周四", time: "今天", accent: false, countdown: "不设时刻", sub: null }),
        en12: status(["Today", "plain"], { label: "Thu, Mar 5", time: "Today", accent: false, countdown: "No time", sub: null }),
        en24: status(["Today", "plain"], { label: "Thu, Mar 5", time: "Today", accent: false, countdown: "No time", sub: null }),
      },
    ],
    [
      "date-only missed",
      () => statusOf(item({}, thu(9, 0, -1), { dateOnly: true, state: "missed" }), thu(20)),
      {
        zh: status(["过期", "overdue"], { label: "3月4日 周三", time: "昨天", accent: true, countdown: "不设时刻", sub: null }),
        en12: status(["Overdue", "overdue"], { label: "Wed, Mar 4", time: "Yesterday", accent: true, countdown: "No time", sub: null }),
        en24: status(["Overdue", "overdue"], { label: "Wed, Mar 4", time: "Yesterday", accent: true, countdown: "No time", sub: null }),
      },
    ],
  ]);
});

describe("isRinging", () => {
  it.each<[string, TaskItem, number, boolean]>([
    ["before the alert", item({}, thu(15)), thu(14, 59), false],
    ["at the alert", item({}, thu(15)), thu(15), true],
    ["ten minutes early with a ten-minute lead", withLead(), thu(14, 50), true],
    ["eleven minutes early with a ten-minute lead", withLead(), thu(14, 49), false],
    ["snoozed past its time", item({}, thu(15), { state: "snoozed", plannedAt: thu(14) }), thu(15), true],
    ["missed", item({}, thu(15), { state: "missed" }), thu(16), false],
    ["completed", item({}, thu(15), { state: "completed" }), thu(16), false],
    ["date-only past its 09:00", item({}, thu(9), { dateOnly: true }), thu(16), false],
  ])("%s", (_name, it_, now, expected) => {
    expect(isRinging(it_, now)).toBe(expected);
  });
});

describe("rowTimeText", () => {
  const now = thu(10);
  const cases: [string, SectionKey, TaskItem, ByStyle<string>][] = [
    ["today", "today", item({}, thu(15)), { zh: "15:00", en12: "3:00 PM", en24: "15:00" }],
    ["today with a range", "today", item({ durationMin: 90 }, thu(15)), { zh: "15:00–16:30", en12: "3:00–4:30 PM", en24: "15:00–16:30" }],
    [
      "snoozed away from its planned time: no range on the row",
      "today",
      item({ durationMin: 60 }, thu(15, 10), { state: "snoozed", plannedAt: thu(15) }),
      { zh: "15:10", en12: "3:10 PM", en24: "15:10" },
    ],
    ["tomorrow", "tomorrow", item({}, thu(8, 0, 1)), { zh: "08:00", en12: "8:00 AM", en24: "08:00" }],
    ["later with a range", "later", item({ durationMin: 90 }, thu(15, 0, 2)), { zh: "3/7 15:00–16:30", en12: "Mar 7, 3:00–4:30 PM", en24: "Mar 7, 15:00–16:30" }],
    ["later tomorrow", "later", item({}, thu(15, 0, 1)), { zh: "明天 15:00", en12: "Tomorrow 3:00 PM", en24: "Tomorrow 15:00" }],
    [
      "overdue with a range across midnight",
      "overdue",
      item({ durationMin: 180 }, thu(22, 0, -1), { state: "missed" }),
      { zh: "昨天 22:00–次日 01:00", en12: "Yesterday 10:00 PM–1:00 AM (+1)", en24: "Yesterday 22:00–01:00 (+1)" },
    ],
    ["date-only today", "today", item({}, thu(9), { dateOnly: true }), { zh: "今天", en12: "Today", en24: "Today" }],
    ["date-only later", "later", item({ durationMin: 30 }, thu(9, 0, 2), { dateOnly: true }), { zh: "3/7", en12: "Mar 7", en24: "Mar 7" }],
    ["notes", "notes", item({}, thu(9), { state: "noted" }), { zh: "", en12: "", en24: "" }],
    ["done", "done", item({}, thu(15), { state: "completed", completedAt: thu(15, 5) }), { zh: "15:05 完成", en12: "Done 3:05 PM", en24: "Done 15:05" }],
    [
      "done date-only without a completion time",
      "done",
      item({}, thu(9), { state: "completed", dateOnly: true }),
      { zh: "09:00 完成", en12: "Done 9:00 AM", en24: "Done 09:00" },
    ],
  ];

  describe.each(styles)("%s", (style) => {
    it.each(cases)("%s", (_name, section, it_, expected) => {
      useStyle(style);
      expect(rowTimeText(section, it_, now)).toBe(expected[style]);
    });
  });

  it("shows a snoozed reminder's planned range in the detail view only", () => {
    const snoozed = item({ durationMin: 60 }, thu(15, 10), { state: "snoozed", plannedAt: thu(15) });
    expect(rangeIfMoved(snoozed)).toBe("15:00–16:00");
    expect(statusOf(snoozed, now).when?.time).toBe("15:10");
    expect(rangeIfMoved(item({ durationMin: 60 }, thu(15)))).toBeNull();
  });
});

describe("earlyAlertNote", () => {
  it.each<[string, TaskItem, number, ByStyle<string | null>]>([
    ["no lead", item({}, thu(15)), thu(10), { zh: null, en12: null, en24: null }],
    ["same day", withLead(), thu(10), { zh: "14:50 提醒", en12: "Reminds 2:50 PM", en24: "Reminds 14:50" }],
    [
      "the day before the alert",
      withLead(thu(0, 5, 2), 10),
      thu(10),
      { zh: "明天 23:55 提醒", en12: "Reminds Tomorrow 11:55 PM", en24: "Reminds Tomorrow 23:55" },
    ],
    ["snoozed: rings at its alert time", item({ leadMin: 10 }, thu(15), { state: "snoozed" }), thu(10), { zh: null, en12: null, en24: null }],
    ["missed", item({ leadMin: 10 }, thu(15), { state: "missed" }), thu(16), { zh: null, en12: null, en24: null }],
    ["date-only", item({ leadMin: 10 }, thu(9), { dateOnly: true }), thu(8), { zh: null, en12: null, en24: null }],
  ])("%s", (_name, it_, now, expected) => {
    for (const style of styles) {
      useStyle(style);
      expect(earlyAlertNote(it_, now)).toBe(expected[style]);
    }
  });
});

describe("lead labels", () => {
  it.each<[unknown, string | null, string | null]>([
    [0, null, null],
    [-5, null, null],
    [2.5, null, null],
    [10, "提前 10 分钟", "10 min early"],
    [60, "提前 1 小时", "1 hr early"],
    [90, "提前 90 分钟", "90 min early"],
    [120, "提前 2 小时", "2 hr early"],
    [1440, "提前 24 小时", "24 hr early"],
  ])("leadLabel(%j)", (lead, zh, en) => {
    useStyle("zh");
    expect(leadLabel(lead)).toBe(zh);
    useStyle("en12");
    expect(leadLabel(lead)).toBe(en);
  });

  it("offers the presets in order", () => {
    useStyle("zh");
    expect(leadChoices()).toEqual([
      { value: 0, label: "准时" },
      { value: 10, label: "10 分" },
      { value: 30, label: "30 分" },
      { value: 60, label: "1 小时" },
      { value: 120, label: "2 小时" },
    ]);
    useStyle("en12");
    expect(leadChoices().map((c) => c.label)).toEqual(["On time", "10 min", "30 min", "1 hr", "2 hr"]);
  });
});

describe("isOpenOccurrence", () => {
  it.each<[OccurrenceState, boolean]>([
    ["scheduled", true],
    ["snoozed", true],
    ["missed", true],
    ["noted", false],
    ["completed", false],
    ["skipped", false],
    ["archived", false],
  ])("%s", (state, expected) => {
    expect(isOpenOccurrence(item({}, thu(9), { state }))).toBe(expected);
  });
});
