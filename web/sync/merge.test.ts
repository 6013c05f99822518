import { describe, expect, it, vi } from "vitest";
import type { AppState, Occurrence, Task } from "../core/model";
import { occ, task } from "../reminders/test-fixtures";
import { applyInbox, InboxMerge, isNewerMeta, reduceDuplicates } from "./merge";
import { occurrenceItem, taskItem, toOccurrencePayload, toTaskPayload, tombstoneItem, type MireloSyncItem } from "./records";
import { IdMap } from "../core/id-map";
import { freshSyncState, recordLocalChanges, type SyncMeta, type SyncState } from "./state";

const now = 2_000_000_000;
const me = "dev-m";
const local = (updatedAt: number, updatedBy = me): SyncMeta => ({ updatedAt, updatedBy });

interface Fixture {
  tasks?: Task[];
  occurrences?: Occurrence[];
  taskClocks?: Record<string, SyncMeta>;
  occClocks?: Record<string, SyncMeta>;
  tombstones?: Record<string, number>;
}

function setup(f: Fixture): { state: AppState; sync: SyncState } {
  const sync: SyncState = {
    ...freshSyncState(me),
    tasks: IdMap.fromObject(f.taskClocks ?? {}),
    occurrences: IdMap.fromObject(f.occClocks ?? {}),
    tombstones: IdMap.from(Object.entries(f.tombstones ?? {}).map(([id, deletedAt]) => [id, { deletedAt, updatedBy: me }] as const)),
  };
  return { state: { tasks: f.tasks ?? [], occurrences: f.occurrences ?? [], kv: [] }, sync: { ...sync, lastStamp: 100 } };
}

const remoteTask = (t: Task, updatedAt: number, updatedBy = "dev-p", over: Record<string, unknown> = {}, drop: string[] = []): MireloSyncItem => {
  const payload: Record<string, unknown> = { ...toTaskPayload(t), ...over };
  for (const key of drop) delete payload[key];
  return { ...taskItem(toTaskPayload(t), { updatedAt, updatedBy }), payload: JSON.stringify(payload) };
};
const remoteOcc = (o: Occurrence, updatedAt: number, updatedBy = "dev-p", over: Record<string, unknown> = {}): MireloSyncItem => ({
  ...occurrenceItem(toOccurrencePayload(o), { updatedAt, updatedBy }),
  payload: JSON.stringify({ ...toOccurrencePayload(o), ...over }),
});
const remoteTomb = (id: string, deletedAt: number, updatedBy = "dev-p"): MireloSyncItem =>
  tombstoneItem({ kind: "occurrence", id, deletedAt }, { updatedAt: deletedAt, updatedBy });

describe("isNewerMeta", () => {
  it.each([
    [local(5, "a"), local(6, "a"), true],
    [local(6, "b"), local(5, "z"), false],
    [local(5, "a"), local(5, "b"), true],
    [local(5, "b"), local(5, "a"), false],
    [local(5, "a"), local(5, "a"), false],
    [local(5, "B"), local(5, "a"), true],
  ])("local %o, remote %o → %s", (l, r, expected) => {
    expect(isNewerMeta(l, r)).toBe(expected);
  });
});

describe("task items", () => {
  const t = task("t1", { title: "old", list: "家", listAt: 50 });
  const base = setup({ tasks: [t], taskClocks: { t1: local(1000) } });

  it.each([
    ["equal clock, greater device id: taken", remoteTask(task("t1", { title: "new", list: "家", listAt: 50 }), 1000, "dev-z"), "new", "家", 1],
    ["equal clock, smaller device id: local stays", remoteTask(task("t1", { title: "new", list: "家", listAt: 50 }), 1000, "dev-a"), "old", "家", 0],
    ["older clock, newer list: only the list", remoteTask(task("t1", { title: "new", list: "工作", listAt: 60 }), 900), "old", "工作", 1],
    ["newer clock, older list: taken with the local list", remoteTask(task("t1", { title: "new", list: "工作", listAt: 40 }), 2000), "new", "家", 1],
    ["newer clock, no list key: the local list stays", remoteTask(task("t1", { title: "new" }), 2000, "dev-p", {}, ["list"]), "new", "家", 1],
    ["newer clock, same fields: nothing changes", remoteTask(t, 2000), "old", "家", 0],
  ])("%s", (_name, item, title, list, applied) => {
    const r = applyInbox(base.state, base.sync, [item], now);
    expect(r.state.tasks[0]).toMatchObject({ title, list });
    expect(r.applied).toBe(applied);
  });

  it("a task taken with an older list is echoed with a fresh stamp, not urgently", () => {
    const r = applyInbox(base.state, base.sync, [remoteTask(task("t1", { title: "new", list: "工作", listAt: 40 }), 2000)], now);
    expect(r.sync.outbox).toEqual([{ kind: "task", id: "t1" }]);
    expect(r.sync.tasks.get("t1")!.updatedBy).toBe(me);
    expect(r.sync.tasks.get("t1")!.updatedAt).toBeGreaterThan(2000);
    expect(r.urgent).toBe(false);
  });

  it("a newer record that differs only by an older list clock changes nothing here and is answered with ours", () => {
    const r = applyInbox(base.state, base.sync, [remoteTask(task("t1", { title: "old", list: "家", listAt: 40 }), 2000)], now);
    expect(r.state.tasks[0]).toBe(t);
    expect(r.applied).toBe(0);
    expect(r.cancelOccIds).toEqual([]);
    expect(r.sync.outbox).toEqual([{ kind: "task", id: "t1" }]);
    expect(r.sync.tasks.get("t1")!.updatedAt).toBeGreaterThan(2000);
  });

  it("a list-only change keeps the task's clock", () => {
    const r = applyInbox(base.state, base.sync, [remoteTask(task("t1", { list: "工作", listAt: 60 }), 900)], now);
    expect(r.sync.tasks.get("t1")).toEqual(local(1000));
    expect(r.cancelOccIds).toEqual([]);
  });

  it("an unknown task is appended with the three optional keys present; without a list key it gets none", () => {
    const r = applyInbox(base.state, base.sync, [remoteTask(task("t2", { listAt: 70 }), 500, "dev-p", {}, ["list"])], now);
    expect(Object.keys(r.state.tasks[1]!)).toEqual(Object.keys(t));
    expect(r.state.tasks[1]).toMatchObject({ id: "t2", list: null, listAt: 0, durationMin: null, place: null, leadMin: 0 });
    expect(r.sync.tasks.get("t2")).toEqual({ updatedAt: 500, updatedBy: "dev-p" });
  });

  it("items are taken tasks first, then occurrences, then tombstones, whatever order they came in", () => {
    const o9 = occ("o9", "t9", now + 3_600_000);
    const items = [remoteTomb("o8", 600), remoteOcc(o9, 500), remoteTask(task("t9"), 400)];
    const r = applyInbox(base.state, base.sync, items, now);
    expect(r.state.occurrences.map((o) => [o.id, o.waveAlarmIds])).toEqual([["o9", [`mrl.o9.${now + 3_600_000}.0`]]]);
    // The task was taken before its occurrence came, so nothing planned here needed cancelling.
    expect(r.cancelOccIds).toEqual([]);
    expect(r.sync.tombstones.get("o8")).toEqual({ deletedAt: 600, updatedBy: "dev-p" });
  });

  it("a taken task cancels and re-plans its active occurrences", () => {
    const o1 = occ("o1", "t1", now + 3_600_000, { waveAlarmIds: [`mrl.o1.${now + 3_600_000}.0`] });
    const o2 = occ("o2", "t1", now - 1, { state: "completed", completedAt: now - 1 });
    const s = setup({ tasks: [t], occurrences: [o1, o2], taskClocks: { t1: local(1000) } });
    const r = applyInbox(s.state, s.sync, [remoteTask(task("t1", { title: "new", list: "家", listAt: 50, leadMin: 10 }), 2000)], now);
    expect(r.cancelOccIds).toEqual(["o1", "o2"]);
    expect(r.state.occurrences[0]!.waveAlarmIds).toEqual([`mrl.o1.${now + 3_600_000 - 600_000}.0`]);
    expect(r.state.occurrences[1]).toBe(o2);
  });
});

describe("occurrence items", () => {
  const o = occ("o1", "t1", now + 60_000);
  const withLocal = (l: Occurrence, clock: SyncMeta | null) =>
    setup({ tasks: [task("t1")], occurrences: [l], occClocks: clock === null ? {} : { o1: clock } });

  it.each<[string, Occurrence, SyncMeta | null, MireloSyncItem, "taken" | "kept" | "echoed"]>([
    ["newer remote: taken", o, local(1000), remoteOcc({ ...o, snoozeCount: 1 }, 2000), "taken"],
    ["older remote: kept", o, local(1000), remoteOcc({ ...o, snoozeCount: 1 }, 900), "kept"],
    ["equal clock, equal device: kept", o, local(1000, "dev-p"), remoteOcc({ ...o, snoozeCount: 1 }, 1000), "kept"],
    ["local without a clock: taken", o, null, remoteOcc({ ...o, snoozeCount: 1 }, 1), "taken"],
    ["local completed, remote scheduled 120000 ms later: echoed", { ...o, state: "completed", completedAt: 5 }, local(1000), remoteOcc(o, 121_000), "echoed"],
    ["local completed, remote scheduled 120001 ms later: taken", { ...o, state: "completed", completedAt: 5 }, local(1000), remoteOcc(o, 121_001), "taken"],
    ["remote completed, stamped 100 s before local scheduled: taken", o, local(101_000), remoteOcc({ ...o, state: "completed", completedAt: 5 }, 1000), "taken"],
    ["remote uncancelled miss over local scheduled with the same alert: taken whatever the clocks", o, local(5000), remoteOcc({ ...o, state: "missed" }, 1, "dev-p", { reminderCancelled: false }), "taken"],
    ["remote uncancelled miss, different snooze count: echoed", o, local(1000), remoteOcc({ ...o, state: "missed", snoozeCount: 2 }, 2000, "dev-p", { reminderCancelled: false }), "echoed"],
    ["local skipped against remote scheduled with the same alert: kept", { ...o, state: "skipped" }, local(1), remoteOcc(o, 5000), "echoed"],
    ["local skipped against remote completed: taken", { ...o, state: "skipped" }, local(5000), remoteOcc({ ...o, state: "completed", completedAt: 5 }, 1), "taken"],
  ])("%s", (_name, l, clock, item, outcome) => {
    const s = withLocal(l, clock);
    const r = applyInbox(s.state, s.sync, [item], now);
    if (outcome === "taken") {
      expect(r.applied).toBe(1);
      expect(r.sync.occurrences.get("o1")).toEqual({ updatedAt: item.updatedAt, updatedBy: item.updatedBy });
      expect(r.cancelOccIds).toEqual(["o1"]);
    } else {
      expect(r.state.occurrences[0]).toBe(l);
      expect(r.applied).toBe(0);
      expect(r.urgent).toBe(outcome === "echoed");
      expect(r.sync.outbox).toEqual(outcome === "echoed" ? [{ kind: "occurrence", id: "o1" }] : []);
      if (outcome === "echoed") expect(r.sync.occurrences.get("o1")!.updatedAt).toBeGreaterThan(item.updatedAt);
    }
  });

  it.each([
    ["a missed one whose reminder stands", { state: "missed" as const }, { reminderCancelled: false }, ["sync-repair"]],
    ["a missed one whose reminder was cancelled", { state: "missed" as const }, { reminderCancelled: true }, []],
    ["a scheduled one of a known task", {}, {}, [`mrl.o1.${now + 60_000}.0`]],
    ["a scheduled one of an unknown task", { taskId: "nobody" }, {}, []],
  ])("a received occurrence, %s, is stored with its planned ids", (_name, fields, over, ids) => {
    const s = setup({ tasks: [task("t1")] });
    const r = applyInbox(s.state, s.sync, [remoteOcc({ ...o, ...fields }, 10, "dev-p", over)], now);
    expect(r.state.occurrences[0]!.waveAlarmIds).toEqual(ids);
    expect(Object.keys(r.state.occurrences[0]!)).toEqual(Object.keys(o));
    expect(r.cancelOccIds).toEqual([]);
  });

  it.each([
    ["equal to the tombstone: ignored", 500, 0],
    ["after the tombstone: taken back", 501, 1],
  ])("an occurrence stamped %s", (_name, updatedAt, applied) => {
    const s = setup({ tasks: [task("t1")], tombstones: { o1: 500 } });
    expect(applyInbox(s.state, s.sync, [remoteOcc(o, updatedAt)], now).applied).toBe(applied);
  });

  it("an item that repeats the local projection changes nothing, with or without a clock", () => {
    const s = withLocal(o, null);
    expect(applyInbox(s.state, s.sync, [remoteOcc(o, 5)], now)).toMatchObject({ applied: 0, cancelOccIds: [] });
  });
});

describe("tombstone items", () => {
  const o = occ("o1", "t1", now);

  it.each([
    ["equal to the local clock: deletes", 1000, true],
    ["newer than the local clock: deletes", 1001, true],
    ["older than the local clock: ignored", 999, false],
  ])("a tombstone %s", (_name, deletedAt, deletes) => {
    const s = setup({ tasks: [task("t1")], occurrences: [o], occClocks: { o1: local(1000) } });
    const r = applyInbox(s.state, s.sync, [remoteTomb("o1", deletedAt)], now);
    expect(r.state.occurrences).toHaveLength(deletes ? 0 : 1);
    expect(r.cancelOccIds).toEqual(deletes ? ["o1"] : []);
    expect(r.sync.tombstones.has("o1")).toBe(deletes);
    expect(r.sync.occurrences.has("o1")).toBe(!deletes);
  });

  it("a tombstone for an occurrence never held is kept, so an older version arriving later stays deleted", () => {
    const s = setup({ tasks: [task("t1")] });
    const first = applyInbox(s.state, s.sync, [remoteTomb("o1", 800)], now);
    expect(first).toMatchObject({ applied: 0, cancelOccIds: [], urgent: false });
    expect(first.sync.tombstones.get("o1")).toEqual({ deletedAt: 800, updatedBy: "dev-p" });
    expect(first.sync.outbox).toEqual([]);
    const late = applyInbox(first.state, first.sync, [remoteOcc(o, 700)], now);
    expect(late.state.occurrences).toEqual([]);
  });

  it("a kept tombstone never moves back to an older deletion", () => {
    const s = setup({ tombstones: { o1: 900 } });
    expect(applyInbox(s.state, s.sync, [remoteTomb("o1", 800)], now).sync.tombstones.get("o1")!.deletedAt).toBe(900);
  });
});

describe("order, echoes and bad items", () => {
  it("applies tasks before occurrences before tombstones, whatever the received order", () => {
    const s = setup({});
    const o = occ("o1", "t1", now + 60_000);
    const r = applyInbox(s.state, s.sync, [remoteTomb("o1", 50), remoteOcc(o, 60), remoteTask(task("t1"), 10)], now);
    // The occurrence found its task (planned ids), then the older tombstone lost against its clock.
    expect(r.state.occurrences).toHaveLength(1);
    expect(r.state.occurrences[0]!.waveAlarmIds).toEqual([`mrl.o1.${now + 60_000}.0`]);
  });

  it("own records coming back change nothing", () => {
    const t = task("t1");
    const o = occ("o1", "t1", now);
    const s = setup({ tasks: [t], occurrences: [o], taskClocks: { t1: local(300) }, occClocks: { o1: local(301) } });
    const r = applyInbox(s.state, s.sync, [remoteTask(t, 300, me), remoteOcc(o, 301, me)], now);
    expect(r).toMatchObject({ applied: 0, urgent: false, cancelOccIds: [] });
    expect(r.sync.outbox).toEqual([]);
  });

  it("skips unreadable payloads with a log line and goes on", () => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    const s = setup({});
    const bad: MireloSyncItem = { recordName: "task:x", kind: "task", payload: '{"id":"x","plannedAt":1e400}', updatedAt: 1, updatedBy: "p" };
    const r = applyInbox(s.state, s.sync, [bad, remoteTask(task("t1"), 5)], now);
    expect(r.state.tasks.map((t) => t.id)).toEqual(["t1"]);
    expect(warn).toHaveBeenCalledWith(expect.stringContaining("[sync]"), "task:x");
    const unknownKind = { ...remoteTask(task("t2"), 5), kind: "list" } as unknown as MireloSyncItem;
    expect(applyInbox(r.state, r.sync, [unknownKind], now).applied).toBe(0);
    warn.mockRestore();
  });
});

describe("clock running behind", () => {
  it("raises the local stamp to the newest received one, so the next local edit wins everywhere", () => {
    const s = setup({});
    const r = applyInbox(s.state, s.sync, [remoteTask(task("t1"), now + 3_600_000)], now);
    expect(r.sync.lastStamp).toBe(now + 3_600_000);
  });

  it("an edit made after the pull carries a stamp newer than the record it changes", () => {
    const t = task("t1");
    const s = setup({});
    const pulled = applyInbox(s.state, s.sync, [remoteTask(t, now + 3_600_000)], now);
    const edited = { ...pulled.state, tasks: [{ ...pulled.state.tasks[0]!, title: "mine" }] };
    const changes = recordLocalChanges(pulled.state, edited, pulled.sync, now + 1);
    expect(changes.sync.tasks.get("t1")!.updatedAt).toBeGreaterThan(now + 3_600_000);
  });

  it("ignores stamps more than a day ahead", () => {
    const s = setup({});
    const r = applyInbox(s.state, s.sync, [remoteTask(task("t1"), now + 86_400_001)], now);
    expect(r.sync.lastStamp).toBe(100);
  });
});

describe("duplicates", () => {
  it("keeps the active occurrence whose id sorts first and announces the others as tombstones", () => {
    const a = occ("b-2", "t1", now);
    const b = occ("a-1", "t1", now, { state: "snoozed" });
    const c = occ("c-3", "t1", now, { state: "completed", completedAt: 1 });
    expect(reduceDuplicates([a, b, c])).toEqual(["b-2"]);
    const s = setup({ tasks: [task("t1")], occurrences: [a, c], occClocks: { "b-2": local(1), "c-3": local(1) } });
    const r = applyInbox(s.state, s.sync, [remoteOcc(b, 10)], now);
    expect(r.state.occurrences.map((o) => o.id)).toEqual(["c-3", "a-1"]);
    expect(r.sync.tombstones.get("b-2")!.updatedBy).toBe(me);
    expect(r.sync.outbox).toEqual([{ kind: "tombstone", id: "b-2" }]);
    expect(r).toMatchObject({ applied: 2, urgent: true, cancelOccIds: ["b-2"] });
  });

  it("applying the same batch twice changes nothing the second time", () => {
    const s = setup({ tasks: [task("t1")], occurrences: [occ("b-2", "t1", now)], occClocks: { "b-2": local(1) } });
    const batch = [remoteOcc(occ("a-1", "t1", now), 10), remoteTask(task("t1", { title: "x" }), 20), remoteTomb("zz", 5)];
    const once = applyInbox(s.state, s.sync, batch, now);
    const twice = applyInbox(once.state, once.sync, batch, now);
    expect(twice).toMatchObject({ applied: 0, urgent: false, cancelOccIds: [] });
    expect(JSON.stringify(twice.state)).toBe(JSON.stringify(once.state));
  });
});

describe("empty maps", () => {
  it("treat record ids like __proto__ as ordinary keys", () => {
    const s = setup({});
    const r = applyInbox(s.state, s.sync, [remoteTask(task("__proto__"), 5)], now);
    expect(r.sync.tasks.get("__proto__")).toEqual({ updatedAt: 5, updatedBy: "dev-p" });
    expect(JSON.stringify(r.sync.tasks)).toBe('{"__proto__":{"updatedAt":5,"updatedBy":"dev-p"}}');
  });
});

describe("merging in slices", () => {
  // Received order puts occurrences before their task, a duplicate that a later item finishes,
  // an echo and a tombstone: every slice size must give what one pass gives.
  const s = setup({
    tasks: [task("t1")],
    occurrences: [occ("o1", "t1", now + 60_000), occ("o3", "t1", now + 120_000)],
    taskClocks: { t1: local(50) },
    occClocks: { o1: local(50), o3: local(500) },
  });
  const items = [
    remoteOcc(occ("o0", "t1", now + 60_000), 200),
    remoteOcc(occ("o2", "t2", now + 90_000), 200),
    remoteOcc(occ("o0", "t1", now + 60_000, { state: "completed", completedAt: now }), 300),
    remoteOcc(occ("o3", "t1", now + 120_000, { snoozeCount: 1 }), 400),
    remoteTomb("o1", 450),
    remoteTask(task("t2", { leadMin: 10 }), 200),
    remoteTask(task("t1", { title: "renamed" }), 60),
  ];

  it.each([1, 2, 3, 5, 1000])("slices of %i give the one-pass result", (size) => {
    const merging = new InboxMerge(s.state, s.sync, items, now);
    let slices = 1;
    while (!merging.step(size)) slices++;
    expect(slices).toBe(Math.max(1, Math.ceil(items.length / size)));
    expect(JSON.stringify(merging.finish())).toBe(JSON.stringify(applyInbox(s.state, s.sync, items, now)));
  });

  // More local records and items than one batch of work, with duplicates for the final pass to
  // find (the phone's instances at the local ones' planned times) and tombstones.
  const many = setup({
    tasks: Array.from({ length: 150 }, (_, i) => task(`t${i}`)),
    occurrences: Array.from({ length: 300 }, (_, i) => occ(`o${i}`, `t${i % 150}`, now + 60_000 * i)),
    taskClocks: Object.fromEntries(Array.from({ length: 150 }, (_, i) => [`t${i}`, local(50)])),
    occClocks: Object.fromEntries(Array.from({ length: 300 }, (_, i) => [`o${i}`, local(50)])),
  });
  const manyItems = [
    ...Array.from({ length: 100 }, (_, i) => remoteOcc(occ(`p${i}`, `t${i % 150}`, now + 60_000 * i), 200 + i)),
    ...Array.from({ length: 60 }, (_, i) => remoteTask(task(`t${i * 2}`, { title: `renamed ${i}` }), 300 + i)),
    ...Array.from({ length: 40 }, (_, i) => remoteTomb(`o${299 - i}`, 400 + i)),
  ];

  it.each([
    ["small inbox, one item per slice", s, items, 1],
    ["small inbox, two items per slice", s, items, 2],
    ["small inbox, no item bound", s, items, Infinity],
    ["large inbox, no item bound", many, manyItems, Infinity],
    ["large inbox, 7 items per slice", many, manyItems, 7],
  ] as const)("time-bounded slices give the one-pass result: %s", (_name, base, inbox, maxItems) => {
    // A clock that moves a millisecond at every look: each slice ends after one batch of work.
    let t = 0;
    const elapsed = () => t++;
    const merging = new InboxMerge(base.state, base.sync, inbox, now);
    let slices = 1;
    while (!merging.stepFor(1, elapsed, maxItems)) slices++;
    expect(slices).toBeGreaterThan(1);
    const once = applyInbox(base.state, base.sync, inbox, now);
    expect(once.cancelOccIds.length).toBeGreaterThan(0);
    expect(JSON.stringify(merging.finish())).toBe(JSON.stringify(once));
  });

  it("a slice with time left decides the whole inbox and finds the duplicates", () => {
    const merging = new InboxMerge(many.state, many.sync, manyItems, now);
    expect(merging.stepFor(1_000, () => 0)).toBe(true);
    expect(merging.remaining).toBe(0);
    expect(JSON.stringify(merging.finish())).toBe(JSON.stringify(applyInbox(many.state, many.sync, manyItems, now)));
  });
});

describe("a large inbox", () => {
  it("applies 50,000 items, skipping the unreadable ones, and keeps everything already stored", () => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    const kept = task("mine");
    const s = setup({ tasks: [kept], taskClocks: { mine: local(5) } });
    const items: MireloSyncItem[] = [];
    for (let i = 0; i < 10_000; i++) items.push(remoteTask(task(`t${i}`), 10 + i));
    for (let i = 0; i < 39_000; i++) items.push(remoteOcc(occ(`o${i}`, `t${i % 10_000}`, now + 60_000 * (i + 1)), 10 + i));
    for (let i = 0; i < 1_000; i++) items.push({ recordName: `occurrence:bad${i}`, kind: "occurrence", payload: "{", updatedAt: 1, updatedBy: "p" });
    const r = applyInbox(s.state, s.sync, items, now);
    expect(r.applied).toBe(49_000);
    expect(r.state.tasks).toHaveLength(10_001);
    expect(r.state.tasks[0]).toBe(kept);
    expect(r.state.occurrences).toHaveLength(39_000);
    expect(warn).toHaveBeenCalledTimes(1_000);
    warn.mockRestore();
  }, 60_000);
});
