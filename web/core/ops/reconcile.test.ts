import { describe, expect, it } from "vitest";
import { reconcileDigest, reconcileNotifications, scheduleOccurrence } from "./reconcile";
import { at, context, FakeNotifier, occ, state, task } from "./test-fixtures";

const daily = { freq: "daily" as const };

describe("reconcileNotifications", () => {
  it("withdraws a rolled occurrence and schedules the next instance in the same run, cancels first", async () => {
    const s = state([task("t", { recurrence: daily, plannedAt: at(9) })], [occ("o", "t", at(9))]);
    const ctx = context(at(9, 11));
    ctx.notifier.pendingIds = [`mrl.o.${at(9)}.0`, "mrl.stale.1.0", "foreign.id"];
    const result = await reconcileNotifications(s, ctx);
    const next = `t@${at(9, 0, 1)}`;
    expect(ctx.notifier.calls).toEqual([`cancel mrl.o.${at(9)}.0,mrl.stale.1.0`, "cancelOcc o", `schedule mrl.${next}.${at(9, 0, 1)}.0`]);
    expect(result.changed).toBe(true);
    expect(result.state.occurrences.map((o) => o.state)).toEqual(["skipped", "scheduled"]);
  });

  it("changes nothing and calls nothing but pending when run twice", async () => {
    const s = state([task("t", { recurrence: daily, plannedAt: at(9) })], [occ("o", "t", at(9))]);
    const ctx = context(at(9, 11));
    const first = await reconcileNotifications(s, ctx);
    ctx.notifier.calls = [];
    const second = await reconcileNotifications(first.state, ctx);
    expect(second).toEqual({ state: first.state, warnings: [], changed: false });
    expect(ctx.notifier.calls).toEqual([]);
  });

  it("passes on the warnings of the schedule", async () => {
    const notifier = new FakeNotifier();
    notifier.warnings = ["no permission"];
    const result = await reconcileNotifications(state([task("t")], [occ("o", "t", at(10))]), context(at(8), notifier));
    expect(result.warnings).toEqual(["no permission"]);
  });

  it("rolls over but cancels and schedules nothing when the pending list is unknown, and says why", async () => {
    const s = state([task("t", { recurrence: daily, plannedAt: at(9) }), task("u")], [occ("o", "t", at(9)), occ("p", "u", at(10))]);
    const ctx = context(at(9, 11));
    ctx.notifier.pending = () => Promise.reject(new Error("The reminder service isn’t responding"));
    const result = await reconcileNotifications(s, ctx);
    expect(ctx.notifier.calls).toEqual([]);
    expect(result.warnings).toEqual(["The reminder service isn’t responding"]);
    expect(result.changed).toBe(true);
    expect(result.state.occurrences.map((o) => o.state)).toEqual(["skipped", "scheduled", "scheduled"]);
  });

  it("with a slicer, plans in slices and lets the page take its turns, to the same result", async () => {
    const tasks = Array.from({ length: 5 }, (_, i) => task(`t${i}`));
    const occurrences = Array.from({ length: 5000 }, (_, i) => occ(`o${i}`, `t${i % 5}`, at(10, i % 50)));
    const s = state(tasks, occurrences);
    const plain = context(at(8));
    const expected = await reconcileNotifications(s, plain);
    const sliced = context(at(8));
    let pauses = 0;
    let clock = 0;
    // Every slice takes longer than the budget.
    sliced.slicer = { elapsed: () => (clock += 100), budgetMs: 12, pause: async () => void pauses++ };
    expect(await reconcileNotifications(s, sliced)).toEqual(expected);
    expect(sliced.notifier.calls).toEqual(plain.notifier.calls);
    expect(pauses).toBeGreaterThanOrEqual(2);
  });

  it("does nothing at a time that is not a time", async () => {
    const s = state([task("t")], [occ("o", "t", at(9))]);
    const ctx = context(Number.NaN);
    expect(await reconcileNotifications(s, ctx)).toEqual({ state: s, warnings: [], changed: false });
    expect(ctx.notifier.calls).toEqual([]);
  });
});

describe("reconcileDigest and scheduleOccurrence", () => {
  it("touches only digest ids", async () => {
    const s = state([task("t", { title: "Pay rent" })], [occ("o", "t", at(9, 0, 1), { dateOnly: true, waveAlarmIds: ["day-digest"] })]);
    const ctx = context(at(8));
    ctx.notifier.pendingIds = ["mrl.day-digest.1.old", "mrl.x.5.0"];
    await reconcileDigest(s, ctx);
    expect(ctx.notifier.calls[0]).toBe("cancel mrl.day-digest.1.old");
    expect(ctx.notifier.calls[1]).toMatch(new RegExp(`^schedule mrl\\.day-digest\\.${at(9, 0, 1)}\\.`));
    expect(ctx.notifier.pendingIds).toContain("mrl.x.5.0");
  });

  it("schedules one request and never cancels", async () => {
    const ctx = context(at(8));
    const t = task("t");
    await scheduleOccurrence(state([t], []), t, occ("o", "t", at(10)), ctx);
    await scheduleOccurrence(state([t], []), t, occ("n", "t", at(10), { state: "noted" }), ctx);
    expect(ctx.notifier.calls).toEqual([`schedule mrl.o.${at(10)}.0`]);
  });
});
