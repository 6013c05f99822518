import { beforeEach, describe, expect, it } from "vitest";
import { item, thu, useStyle } from "../format/test-fixtures";
import { detailModel } from "./detail-model";

const now = thu(12);

describe("detail view model", () => {
  beforeEach(() => useStyle("en12"));

  it("a note has no mode chip or field and its time reads no time", () => {
    const m = detailModel(item({ alertMode: "strong" }, now, { state: "noted" }), now);
    expect(m).toMatchObject({ mode: null, modeText: null, timeText: "No time (Note)", lead: null });
    expect(m.status.when).toBeNull();
  });

  it.each([
    ["zh", "轻提醒（当天早上汇总提醒一次）", / · 不设时刻$/],
    ["en12", "Notification (one summary that morning)", / · No time$/],
  ] as const)("%s: a gentle date-only item reads the morning summary and its day without a time", (style, mode, time) => {
    useStyle(style);
    const m = detailModel(item({ leadMin: 30 }, thu(9, 0, 2), { dateOnly: true }), now);
    expect(m.modeText).toBe(mode);
    expect(m.timeText).toMatch(time);
    expect(m.lead).toBeNull();
  });

  it.each([
    ["scheduled", true, true],
    ["snoozed", true, true],
    ["missed", true, true],
    ["noted", true, false],
    ["completed", false, false],
  ] as const)("a %s item shows actions %s and snooze %s", (state, actions, snooze) => {
    const m = detailModel(item({}, thu(15), { state, completedAt: state === "completed" ? thu(11) : null }), now);
    expect([m.showActions, m.canSnooze]).toEqual([actions, snooze]);
  });

  it.each([
    ["Dentist", "Dentist", null],
    ["  Dentist  ", "Dentist", null],
    ["dentist at 3pm", "Dentist", "dentist at 3pm"],
    ["", "Dentist", null],
  ])("typed %j with title %j shows the raw line %j", (rawInput, title, shown) => {
    expect(detailModel(item({ rawInput, title }, thu(15)), now).rawInput).toBe(shown);
  });

  it("a range on time ends the time field and shrinks the when card; a moved range shows as its own field", () => {
    useStyle("zh");
    const onTime = detailModel(item({ durationMin: 90 }, thu(15)), now);
    expect(onTime.timeText).toMatch(/15:00–16:30$/);
    expect([onTime.whenIsRange, onTime.range]).toEqual([true, null]);
    const moved = detailModel(item({ durationMin: 90 }, thu(15, 15), { plannedAt: thu(15), state: "snoozed" }), now);
    expect([moved.whenIsRange, moved.range]).toEqual([false, "15:00–16:30"]);
  });

  it("lead, place and repeat fields", () => {
    const m = detailModel(item({ leadMin: 60, place: "  Royal Albert Hall ", recurrence: { freq: "daily" } }, thu(15)), now);
    expect(m).toMatchObject({ lead: "1 hr early", place: "Royal Albert Hall", repeat: "Daily" });
    expect(detailModel(item({}, thu(15)), now).repeat).toBeNull();
  });
});
