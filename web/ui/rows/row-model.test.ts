import { beforeEach, describe, expect, it } from "vitest";
import type { Section } from "../../core/views";
import { item, thu, useStyle } from "../format/test-fixtures";
import { hasMetaLine, rowMenuEntries, rowMetaParts, rowView, sectionHead, type RowEffects, type RowInput } from "./row-model";

const now = thu(12);
const none: RowEffects = { completing: null, collapsing: null, flash: null };

function input(fields: Partial<RowInput> & Pick<RowInput, "item">): RowInput {
  return { sectionKey: "today", now, isNext: false, selected: false, effects: none, listFilter: null, ...fields };
}

describe("row menu", () => {
  it.each([
    ["scheduled", ["complete", "snooze", "edit", null, "delete"]],
    ["snoozed", ["complete", "snooze", "edit", null, "delete"]],
    ["missed", ["complete", "snooze", "edit", null, "delete"]],
    ["noted", ["complete", "edit", null, "delete"]],
    ["completed", ["edit", null, "delete"]],
  ] as const)("a %s occurrence offers %j", (state, entries) => {
    expect(rowMenuEntries(item({}, thu(15), { state }))).toEqual(entries);
  });
});

describe("row view", () => {
  beforeEach(() => useStyle("en12"));

  it("a completed row is checked, struck through and offers its circle no completion", () => {
    const v = rowView(input({ sectionKey: "done", item: item({}, thu(9), { state: "completed", completedAt: thu(9, 5) }) }));
    expect(v).toMatchObject({ checked: true, checkLabel: "Completed", checkTitle: "Completed", time: "Done 9:05 AM" });
    expect(v.classes.split(" ")).toContain("is-done");
  });

  it("a row counts as checked while its completion animates, so its time loses the accent at once", () => {
    const it0 = item({}, thu(15), { id: "a" });
    const before = rowView(input({ item: it0, isNext: true }));
    expect(before).toMatchObject({ checked: false, timeAccent: true });
    expect(before.classes.split(" ")).toContain("is-next");
    for (const effects of [{ ...none, completing: "a" }, { ...none, collapsing: "a" }]) {
      const during = rowView(input({ item: it0, isNext: true, effects }));
      expect(during).toMatchObject({ checked: true, timeAccent: false });
      expect(during.classes.split(" ")).not.toContain("is-next");
    }
  });

  it.each([
    ["a strong timed task", { alertMode: "strong" as const }, {}, true],
    ["a strong note", { alertMode: "strong" as const }, { state: "noted" as const }, false],
    ["a gentle task", {}, {}, false],
  ])("%s shows the strong badge: %s", (_, taskFields, occFields, strong) => {
    expect(rowView(input({ item: item(taskFields, thu(15), occFields) })).strong).toBe(strong);
  });

  it("a ringing row reads the ringing text with its time in the accent", () => {
    const v = rowView(input({ item: item({}, thu(11, 50)) }));
    expect(v).toMatchObject({ time: "11:50 AM · Ringing", timeAccent: true });
  });

  it("an overdue row's time is in the accent; a plain later row's is not", () => {
    expect(rowView(input({ sectionKey: "overdue", item: item({}, thu(9, 0, -1), { state: "missed" }) })).timeAccent).toBe(true);
    expect(rowView(input({ sectionKey: "later", item: item({}, thu(9, 0, 3)) })).timeAccent).toBe(false);
  });
});

describe("meta line", () => {
  it.each([
    ["zh", 1, "已暂缓 1 次"],
    ["zh", 2, "已暂缓 2 次"],
    ["en12", 1, "Snoozed once"],
    ["en12", 2, "Snoozed 2 times"],
  ] as const)("%s, snoozed %i: %s", (style, n, text) => {
    useStyle(style);
    expect(rowMetaParts("today", item({}, thu(15), { snoozeCount: n }), null)).toEqual([text]);
  });

  it("shows the list in the all view and not in a list view, after the repeat rule", () => {
    useStyle("en12");
    const it0 = item({ list: "Work", recurrence: { freq: "daily" } }, thu(15));
    expect(rowMetaParts("today", it0, null)).toEqual(["Daily", "#Work"]);
    expect(rowMetaParts("today", it0, "Work")).toEqual(["Daily"]);
  });

  it("shows the planned range of a moved occurrence except in the done section", () => {
    useStyle("zh");
    const moved = item({ durationMin: 90 }, thu(15, 15), { plannedAt: thu(15), state: "snoozed", snoozeCount: 1 });
    expect(rowMetaParts("today", moved, null)).toEqual(["15:00–16:30", "已暂缓 1 次"]);
    expect(rowMetaParts("done", moved, null)).toEqual(["已暂缓 1 次"]);
  });

  it.each([
    [{}, {}, null, false],
    [{ place: "  Library " }, {}, null, true],
    [{ list: "Work" }, {}, null, true],
    [{ list: "Work" }, {}, "Work", false],
    [{ recurrence: { freq: "daily" } as const }, {}, null, true],
    [{}, { snoozeCount: 1 }, null, true],
  ])("the quick second-line check agrees with the meta parts (%j %j in %s)", (taskFields, occFields, filter, expected) => {
    useStyle("en12");
    const it0 = item(taskFields, thu(15), occFields);
    expect(hasMetaLine("today", it0, filter)).toBe(expected);
    expect(rowView(input({ item: it0, listFilter: filter })).classes.includes("has-meta")).toBe(expected);
  });
});

describe("section headings", () => {
  const three: Section = { key: "overdue", title: "Overdue 3", items: [0, 1, 2].map((i) => item({}, thu(9, i, -1), { id: `o${i}`, state: "missed" })) };
  const today: Section = { key: "today", title: "Today", items: [item({}, thu(15))] };

  it.each([
    ["zh", three, false, { title: "过期", num: "3", date: null, count: null }],
    ["en12", three, false, { title: "Overdue", num: "3", date: null, count: null }],
    ["en12", today, false, { title: "Today", num: null, count: "1 task" }],
    ["zh", { ...today, key: "done" as const, title: "3月5日 周四" }, true, { title: "3月5日 周四", num: null, date: null, count: "1 件" }],
  ] as const)("%s: %j", (style, section, isDone, expected) => {
    useStyle(style);
    expect(sectionHead(section, now, isDone)).toMatchObject(expected);
  });

  it("today and tomorrow carry their dates", () => {
    useStyle("en12");
    expect(sectionHead(today, now, false).date).not.toBeNull();
    expect(sectionHead({ ...today, key: "tomorrow" }, now, false).date).not.toEqual(sectionHead(today, now, false).date);
  });
});
