import { describe, expect, it } from "vitest";
import type { AppState } from "../model";
import { completeOccurrence } from "./complete";
import { deleteOccurrence } from "./delete";
import { snoozeOccurrence } from "./snooze";
import { at, context, minute, occ, state, task } from "./test-fixtures";

const daily = { freq: "daily" as const };

describe("completeOccurrence", () => {
  it("completes the 09:00 instance of a daily task at 08:00 and schedules tomorrow's 09:00", async () => {
    const s = state([task("t", { recurrence: daily, plannedAt: at(9) })], [occ("o", "t", at(9))]);
    const ctx = context(at(8));
    const result = await completeOccurrence(s, "o", ctx);
    const next = `t@${at(9, 0, 1)}`;
    expect(result.state.occurrences.map((o) => [o.id, o.state, o.completedAt])).toEqual([
      ["o", "completed", at(8)],
      [next, "scheduled", null],
    ]);
    expect(ctx.notifier.calls).toEqual(["cancelOcc o", `schedule mrl.${next}.${at(9, 0, 1)}.0`]);
  });

  it.each(["noted", "missed", "snoozed"] as const)("completes a %s instance", async (from) => {
    const result = await completeOccurrence(state([task("t")], [occ("o", "t", at(9), { state: from })]), "o", context(at(10)));
    expect(result.state.occurrences[0]?.state).toBe("completed");
  });

  it("drops the flags an imported note carried", async () => {
    const s = state([task("t")], [occ("o", "t", at(9), { state: "noted", waveAlarmIds: [], isNote: true, reminderCancelled: false })]);
    const [done] = (await completeOccurrence(s, "o", context(at(10)))).state.occurrences;
    expect(done).not.toHaveProperty("isNote");
    expect(done).not.toHaveProperty("reminderCancelled");
  });

  it("reconciles the digest after completing a date-only instance", async () => {
    const s = state([task("t")], [occ("o", "t", at(9, 0, 1), { dateOnly: true, waveAlarmIds: ["day-digest"] })]);
    const ctx = context(at(8));
    ctx.notifier.pendingIds = ["mrl.day-digest.1.x"];
    await completeOccurrence(s, "o", ctx);
    expect(ctx.notifier.calls).toEqual(["cancelOcc o", "cancel mrl.day-digest.1.x"]);
  });

  it("leaves no next instance for a deleted series", async () => {
    const s = state([task("t", { recurrence: daily, plannedAt: at(9), deletedAt: at(7) })], [occ("o", "t", at(9))]);
    expect((await completeOccurrence(s, "o", context(at(8)))).state.occurrences).toHaveLength(1);
  });
});

describe("snoozeOccurrence", () => {
  it("moves the alert, keeps the planned time and plans no lead", async () => {
    const s = state([task("t", { leadMin: 30 })], [occ("o", "t", at(9), { state: "missed" })]);
    const ctx = context(at(10));
    const result = await snoozeOccurrence(s, "o", 15, ctx);
    const alertAt = at(10, 15);
    expect(result.state.occurrences[0]).toEqual({
      ...occ("o", "t", at(9)),
      alertAt,
      state: "snoozed",
      waveAlarmIds: [`mrl.o.${alertAt}.0`],
      snoozeCount: 1,
    });
    expect(ctx.notifier.calls).toEqual(["cancelOcc o", `schedule mrl.o.${alertAt}.0`]);
  });

  it("turns a date-only instance into a timed one and takes it out of the digest", async () => {
    const s = state([task("t")], [occ("o", "t", at(9), { dateOnly: true, waveAlarmIds: ["day-digest"] })]);
    const ctx = context(at(10));
    ctx.notifier.pendingIds = ["mrl.day-digest.5.x"];
    const [snoozed] = (await snoozeOccurrence(s, "o", 30, ctx)).state.occurrences;
    expect(snoozed).toMatchObject({ dateOnly: false, alertAt: at(10, 30), waveAlarmIds: [`mrl.o.${at(10, 30)}.0`] });
    expect(ctx.notifier.calls).toEqual(["cancelOcc o", `schedule mrl.o.${at(10, 30)}.0`, "cancel mrl.day-digest.5.x"]);
  });

  const base = state([task("t"), task("gone", { deletedAt: at(7) })], [
    occ("o", "t", at(9)),
    occ("done", "t", at(9), { state: "completed" }),
    occ("orphan", "nobody", at(9)),
    occ("hidden", "gone", at(9)),
  ]);
  it.each<[string, string, number]>([
    ["an unknown id", "nope", 15],
    ["a completed instance", "done", 15],
    ["an instance whose task is missing", "orphan", 15],
    ["an instance of a deleted task", "hidden", 15],
    ["minutes that are not a number", "o", Number.NaN],
    ["endless minutes", "o", Number.POSITIVE_INFINITY],
    ["no minutes", "o", 0],
  ])("changes nothing for %s", async (_, id, minutes) => {
    const ctx = context(at(10));
    const result = await snoozeOccurrence(base, id, minutes, ctx);
    expect(result).toEqual({ state: base, warnings: [], changed: false });
    expect(ctx.notifier.calls).toEqual([]);
  });
});

describe("deleteOccurrence", () => {
  it("archives the instance, hides the task and withdraws every notification of the task", async () => {
    const s: AppState = state(
      [task("t", { recurrence: daily, plannedAt: at(9) }), task("u")],
      [occ("a", "t", at(9, 0, -1), { state: "completed" }), occ("b", "t", at(9)), occ("c", "u", at(9))],
    );
    const ctx = context(at(8));
    const result = await deleteOccurrence(s, "b", ctx);
    expect(result.state.occurrences.map((o) => o.state)).toEqual(["completed", "archived", "scheduled"]);
    expect(result.state.tasks.map((t) => t.deletedAt)).toEqual([at(8), null]);
    expect(result.state.tasks[1]).toBe(s.tasks[1]);
    expect(ctx.notifier.calls).toEqual(["cancelOcc a,b"]);
  });

  it("changes nothing for an unknown id", async () => {
    const s = state([task("t")], [occ("o", "t", at(9))]);
    const ctx = context(at(8));
    expect(await deleteOccurrence(s, "nope", ctx)).toEqual({ state: s, warnings: [], changed: false });
    expect(ctx.notifier.calls).toEqual([]);
  });
});

describe("bad input leaves complete and delete without effect", () => {
  const s = state([task("t")], [occ("o", "t", at(9)), occ("s", "t", at(9), { state: "skipped" })]);
  it.each<[string, "complete" | "delete", string, number]>([
    ["complete of an unknown id", "complete", "nope", at(10)],
    ["complete of a skipped instance", "complete", "s", at(10)],
    ["complete at a time that is not a number", "complete", "o", Number.NaN],
    ["delete at an endless time", "delete", "o", Number.POSITIVE_INFINITY],
  ])("%s", async (_, op, id, now) => {
    const ctx = context(now);
    const result = op === "complete" ? await completeOccurrence(s, id, ctx) : await deleteOccurrence(s, id, ctx);
    expect(result).toEqual({ state: s, warnings: [], changed: false });
    expect(ctx.notifier.calls).toEqual([]);
  });
});

describe("a completed, snoozed or deleted instance answers whether anything changed", () => {
  it("a second complete of the same instance changes nothing", async () => {
    const s = state([task("t")], [occ("o", "t", at(9))]);
    const first = await completeOccurrence(s, "o", context(at(10)));
    const second = await completeOccurrence(first.state, "o", context(at(10) + minute));
    expect([first.changed, second.changed]).toEqual([true, false]);
    expect(second.state).toBe(first.state);
  });
});
