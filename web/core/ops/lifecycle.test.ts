import { describe, expect, it } from "vitest";
import { localTime } from "../days";
import type { RecurrenceRule } from "../rules";
import { nextOccurrenceSlot, rollOver, spawnNextOccurrence } from "./lifecycle";
import { at, local, minute, occ, state, task } from "./test-fixtures";

const daily: RecurrenceRule = { freq: "daily" };

describe("rollOver: expiry", () => {
  it.each([
    ["still scheduled at the end of the grace", at(9, 10), "scheduled"],
    ["missed one millisecond later", at(9, 10) + 1, "missed"],
  ])("a one-off at 09:00 is %s", (_, now, expected) => {
    const s = state([task("t")], [occ("o", "t", at(9))]);
    expect(rollOver(s, now).occurrences[0]?.state).toBe(expected);
  });

  it.each([
    ["at 23:59 of its day", at(23, 59), "scheduled"],
    ["at the next midnight", at(0, 0, 1), "missed"],
  ])("a date-only occurrence of today is untouched %s", (_, now, expected) => {
    const s = state([task("t")], [occ("o", "t", at(9), { dateOnly: true, waveAlarmIds: ["day-digest"] })]);
    expect(rollOver(s, now).occurrences[0]?.state).toBe(expected);
  });

  it("answers the very state when nothing is due", () => {
    const s = state([task("t", { recurrence: daily, plannedAt: at(9) })], [occ("o", "t", at(9, 0, 1))]);
    expect(rollOver(s, at(10))).toBe(s);
  });

  it("keeps a missed one-off's planned ids and drops the flags the old state carried", () => {
    const s = state([task("t")], [occ("o", "t", at(9), { reminderCancelled: true, isNote: false })]);
    const [missed] = rollOver(s, at(12)).occurrences;
    expect(missed).toEqual({ ...occ("o", "t", at(9)), state: "missed" });
    expect(Object.keys(missed ?? {})).not.toContain("reminderCancelled");
  });

  it("skips an expired instance of a series and adds exactly one later instance, once", () => {
    const s = state(
      [task("t", { recurrence: daily, plannedAt: at(9, 0, -3) })],
      [occ("old", "t", at(9, 0, -3), { state: "completed", completedAt: at(9, 0, -3) }), occ("o", "t", at(9))],
    );
    const once = rollOver(s, at(12));
    expect(once.occurrences.map((o) => [o.id, o.state])).toEqual([
      ["old", "completed"],
      ["o", "skipped"],
      [`t@${at(9, 0, 1)}`, "scheduled"],
    ]);
    expect(once.occurrences[2]?.waveAlarmIds).toEqual([`mrl.t@${at(9, 0, 1)}.${at(9, 0, 1)}.0`]);
    expect(rollOver(once, at(12))).toBe(once);
  });

  it.each([
    ["deleted", { recurrence: daily, deletedAt: at(8) }],
    ["one-off", { recurrence: null }],
  ])("an expired instance of a %s task is missed and nothing follows", (_, fields) => {
    const s = state([task("t", { plannedAt: at(9), ...fields })], [occ("o", "t", at(9))]);
    const out = rollOver(s, at(12));
    expect(out.occurrences.map((o) => o.state)).toEqual(["missed"]);
  });

  it("an occurrence whose task is gone is missed", () => {
    expect(rollOver(state([], [occ("o", "gone", at(9))]), at(12)).occurrences[0]?.state).toBe("missed");
  });

  it.each<[string, RecurrenceRule]>([
    ["a custom rule past its count", { freq: "custom", unit: "day", interval: 1, end: { count: 1 } }],
    ["a weekly rule with no weekday", { freq: "weekly", weekdays: [] }],
    ["a month day below 1", { freq: "monthlyDay", day: 0 }],
  ])("%s ends the series: the last instance is skipped, none follows", (_, rule) => {
    const s = state([task("t", { recurrence: rule, plannedAt: at(9) })], [occ("o", "t", at(9))]);
    expect(rollOver(s, at(12)).occurrences.map((o) => o.state)).toEqual(["skipped"]);
  });

  it("gives a series that has only finished instances its next one", () => {
    const s = state(
      [task("t", { recurrence: daily, plannedAt: at(9, 0, -1) })],
      [occ("o", "t", at(9, 0, -1), { state: "completed", completedAt: at(9, 0, -1) })],
    );
    expect(rollOver(s, at(8)).occurrences.map((o) => [o.id, local(o.plannedAt)])).toEqual([
      ["o", local(at(9, 0, -1))],
      [`t@${at(9)}`, local(at(9))],
    ]);
  });

  it("makes date-only instances of a date-only custom rule, reminded by the digest", () => {
    const rule: RecurrenceRule = { freq: "custom", unit: "day", interval: 1, dateOnly: true };
    const s = state([task("t", { recurrence: rule, plannedAt: at(9, 0, -1) })], [occ("o", "t", at(9, 0, -1), { dateOnly: true })]);
    const added = rollOver(s, at(8, 0, 1)).occurrences[1];
    expect(added).toMatchObject({ dateOnly: true, waveAlarmIds: ["day-digest"], state: "scheduled" });
  });
});

describe("nextOccurrenceSlot", () => {
  const t = task("t", { recurrence: daily, plannedAt: at(9) });

  it("comes after every instance the task ever had, not only after now", () => {
    // Completing the 09:00 instance at 08:00 leads to tomorrow, not to today 09:00.
    const slot = nextOccurrenceSlot(t, [occ("o", "t", at(9), { state: "completed" })], at(8), () => false);
    expect(slot).toEqual({ id: `t@${at(9, 0, 1)}`, plannedAt: at(9, 0, 1) });
  });

  it("gives nothing while an occurrence is active", () => {
    expect(nextOccurrenceSlot(t, [occ("o", "t", at(9), { state: "snoozed" })], at(8), () => false)).toBeNull();
  });

  it("moves on when the id of the slot is taken by an instance planned elsewhere", () => {
    // An edit kept the id of tomorrow's 09:00 instance but moved it to 08:30 and it was finished.
    const moved = occ(`t@${at(9, 0, 1)}`, "t", at(8, 30, 1), { state: "completed" });
    const slot = nextOccurrenceSlot(t, [moved], at(10), (id) => id === moved.id);
    expect(slot).toEqual({ id: `t@${at(9, 0, 2)}`, plannedAt: at(9, 0, 2) });
  });

  it("keeps the series' time of day when plannedAt lies at a shifted time", () => {
    // An edit of a single instance does not change when the series rings.
    const slot = nextOccurrenceSlot(t, [occ("o", "t", at(7, 15, 1), { state: "completed" })], at(10), () => false);
    expect(local(slot?.plannedAt)).toBe(local(at(9, 0, 1)));
  });
});

describe("spawnNextOccurrence", () => {
  it("appends the next instance at the end and answers it", () => {
    const s = state([task("t", { recurrence: daily, plannedAt: at(9), leadMin: 10 })], [occ("o", "t", at(9), { state: "completed" })]);
    const { state: out, created } = spawnNextOccurrence(s, s.tasks[0]!, at(9, 30));
    expect(out.occurrences.at(-1)).toBe(created);
    // Planned with its lead time: the early alert lies ahead.
    expect(created?.waveAlarmIds).toEqual([`mrl.t@${at(9, 0, 1)}.${at(9, 0, 1) - 10 * minute}.0`]);
  });

  it("answers the unchanged state and null when nothing is due", () => {
    const s = state([task("t")], [occ("o", "t", at(9))]);
    const spawned = spawnNextOccurrence(s, s.tasks[0]!, at(8));
    expect(spawned).toEqual({ state: s, created: null });
    expect(spawned.state).toBe(s);
  });
});

describe("series at a time of day that plannedAt cannot show", () => {
  // The zone's spring-forward day, where 02:00 to 03:00 does not exist (a plain day elsewhere).
  const zone = Intl.DateTimeFormat().resolvedOptions().timeZone;
  const springDay: [number, number, number] = zone === "America/New_York" ? [2025, 2, 9] : [2025, 2, 30];
  const skips = new Date(localTime(...springDay, 2, 30)).getHours() === 3;

  it.each([
    // "every Monday at 24:00" fires early on Tuesday; read off plannedAt it would move to Monday.
    ["每周一24点开会", localTime(2025, 5, 9, 10), "2025-06-10 00:00", "2025-06-17 00:00"],
    ["每天凌晨2点30分吃药", localTime(...springDay, 0, 10), null, null],
  ])("%s", async (line, createdAt, first, second) => {
    const { parseEntry } = await import("../parse/entry");
    const parse = parseEntry(line, new Date(createdAt));
    expect(parse.recurrence).not.toBeNull();
    const { resolveFireTime } = await import("./fireTime");
    const fireAt = resolveFireTime(parse, createdAt).fireAt;
    const t = task("t", { recurrence: parse.recurrence, plannedAt: fireAt, rawInput: line, createdAt });
    const slot = nextOccurrenceSlot(t, [occ("o", "t", fireAt, { state: "completed" })], createdAt, () => false);
    if (first !== null) {
      expect([local(fireAt), local(slot?.plannedAt)]).toEqual([first, second]);
    } else {
      // On the spring-forward day the 02:30 instance rings at 03:30; the next day at 02:30 again.
      const d = new Date(slot?.plannedAt ?? 0);
      expect([d.getHours(), d.getMinutes()]).toEqual([2, 30]);
      if (skips) expect(new Date(fireAt).getHours()).toBe(3);
    }
  });

  const fallDay: [number, number, number] = zone === "America/New_York" ? [2025, 10, 2] : [2025, 9, 26];
  it.each([
    ["spring-forward", springDay],
    ["fall-back", fallDay],
  ])("a daily 09:00 series keeps 09:00 across the %s day", (_, day) => {
    const [y, m, d] = day;
    const t = task("t", { recurrence: daily, plannedAt: localTime(y, m, d - 5, 9), rawInput: "every day at 9am", createdAt: localTime(y, m, d - 5, 8) });
    const slot = nextOccurrenceSlot(t, [occ("o", "t", localTime(y, m, d - 1, 9), { state: "completed" })], localTime(y, m, d - 1, 10), () => false);
    expect(local(slot?.plannedAt)).toBe(local(localTime(y, m, d, 9)));
  });
});
