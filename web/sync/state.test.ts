import fc from "fast-check";
import { describe, expect, it } from "vitest";
import { IdMap } from "../core/id-map";
import type { AppState } from "../core/model";
import { changeState, randomData, seeded } from "../core/test-states";
import { occ, task } from "../reminders/test-fixtures";
import {
  fillSyncMeta,
  freshSyncState,
  nextStamp,
  outboxItems,
  recordLocalChanges,
  removeSent,
  resetSyncMeta,
  seedOutbox,
  urgentStates,
  type OutboxEntry,
  type SyncMeta,
  type SyncState,
  type Tombstone,
} from "./state";
import { toOccurrencePayload, toTaskPayload } from "./records";

const state = (over: Partial<AppState> = {}): AppState => ({ tasks: [], occurrences: [], kv: [], ...over });
const sync = (over: Partial<SyncState> = {}): SyncState => ({ ...freshSyncState("dev"), ...over });
const now = 1_000_000;

describe("stamps", () => {
  it.each([
    [2000, 1000, 2000],
    [1000, 1000, 1001],
    [1000 - 3_600_000, 1000, 1001],
  ])("nextStamp(%s, %s) = %s", (n, last, expected) => {
    expect(nextStamp(n, last)).toBe(expected);
  });

  it("gives several changes of one call consecutive stamps, even with the clock set back", () => {
    const before = state({ tasks: [task("a"), task("b")] });
    const after = state({ tasks: [task("a", { title: "x" }), task("b", { title: "y" })] });
    const r = recordLocalChanges(before, after, sync({ lastStamp: now + 3_600_000 }), now);
    expect(r.sync.tasks.get("a")).toEqual({ updatedAt: now + 3_600_001, updatedBy: "dev" });
    expect(r.sync.tasks.get("b")).toEqual({ updatedAt: now + 3_600_002, updatedBy: "dev" });
    expect(r.sync.lastStamp).toBe(now + 3_600_002);
  });
});

describe("recordLocalChanges", () => {
  const t = task("t1");
  const o = occ("o1", "t1", 5000);
  const base = state({ tasks: [t], occurrences: [o] });

  it.each([
    ["a title edit", state({ tasks: [task("t1", { title: "new" })], occurrences: [o] }), { dirty: true, urgent: false }, ["task:t1"]],
    ["a deletion of the task", state({ tasks: [task("t1", { deletedAt: 9 })], occurrences: [o] }), { dirty: true, urgent: true }, ["task:t1"]],
    ["a completion", state({ tasks: [t], occurrences: [{ ...o, state: "completed", completedAt: 9 }] }), { dirty: true, urgent: true }, ["occurrence:o1"]],
    ["a re-plan of notifications only", state({ tasks: [t], occurrences: [{ ...o, waveAlarmIds: ["mrl.o1.5000.0"] }] }), { dirty: false, urgent: false }, []],
    ["a new note flag only", state({ tasks: [t], occurrences: [{ ...o, isNote: true }] }), { dirty: false, urgent: false }, []],
    ["a task leaving the list", state({ occurrences: [o] }), { dirty: false, urgent: false }, []],
    ["a new occurrence", state({ tasks: [t], occurrences: [o, occ("o2", "t1", 6000)] }), { dirty: true, urgent: false }, ["occurrence:o2"]],
    ["an occurrence removed", state({ tasks: [t] }), { dirty: true, urgent: true }, ["tombstone:o1"]],
  ])("%s", (_name, after, flags, outbox) => {
    const before = fillSyncMeta(base, sync(), now);
    const r = recordLocalChanges(base, after, before, now);
    expect({ dirty: r.dirty, urgent: r.urgent }).toEqual(flags);
    expect(r.sync.outbox.map((e) => `${e.kind}:${e.id}`)).toEqual(outbox);
  });

  it("editing a task that is already deleted is not urgent", () => {
    const deleted = state({ tasks: [task("t1", { deletedAt: 9 })] });
    const r = recordLocalChanges(deleted, state({ tasks: [task("t1", { deletedAt: 9, title: "x" })] }), sync(), now);
    expect(r).toMatchObject({ dirty: true, urgent: false });
  });

  it("a missed occurrence whose reminder stops ringing is recorded (its projection changes)", () => {
    const missed = { ...o, state: "missed" as const, waveAlarmIds: ["mrl.o1.5000.0"] };
    const r = recordLocalChanges(state({ occurrences: [missed] }), state({ occurrences: [{ ...missed, waveAlarmIds: [] }] }), sync(), now);
    expect(r.dirty).toBe(true);
  });

  it("a removed occurrence leaves a tombstone stamped by this device and loses its clock", () => {
    const r = recordLocalChanges(base, state({ tasks: [t] }), fillSyncMeta(base, sync({ lastStamp: 5 }), now), now);
    expect(r.sync.tombstones.get("o1")).toEqual({ deletedAt: now, updatedBy: "dev" });
    expect(r.sync.occurrences.has("o1")).toBe(false);
    expect(r.sync.tasks.get("t1")).toBeDefined();
  });

  it("does not enter a record twice in the outbox", () => {
    const first = recordLocalChanges(base, state({ tasks: [task("t1", { title: "a" })], occurrences: [o] }), sync(), now);
    const second = recordLocalChanges(base, state({ tasks: [task("t1", { title: "b" })], occurrences: [o] }), first.sync, now);
    expect(second.sync.outbox).toEqual([{ kind: "task", id: "t1" }]);
  });
});

describe("clocks, seeding and reset", () => {
  const s = state({ tasks: [task("t1", { createdAt: 100 })], occurrences: [occ("o1", "t1", 5000), occ("o2", "t1", now + 86_400_000)] });

  it("fillSyncMeta keeps clocks, adds default ones never later than now, and drops clocks of absent records", () => {
    const filled = fillSyncMeta(
      s,
      sync({ occurrences: IdMap.fromObject({ o1: { updatedAt: 7, updatedBy: "x" }, gone: { updatedAt: 1, updatedBy: "x" } }) }),
      now,
    );
    expect(JSON.stringify(filled.tasks)).toBe('{"t1":{"updatedAt":100,"updatedBy":""}}');
    expect(JSON.stringify(filled.occurrences)).toBe(`{"o1":{"updatedAt":7,"updatedBy":"x"},"o2":{"updatedAt":${now},"updatedBy":""}}`);
  });

  it("seedOutbox puts every record and tombstone in once, after the entries already there", () => {
    const tombstones = IdMap.fromObject({ z: { deletedAt: 1, updatedBy: "d" }, a: { deletedAt: 2, updatedBy: "d" } });
    const seeded = seedOutbox(s, sync({ outbox: [{ kind: "occurrence", id: "o2" }], tombstones }));
    expect(seeded.outbox.map((e) => `${e.kind}:${e.id}`)).toEqual(["occurrence:o2", "task:t1", "occurrence:o1", "tombstone:z", "tombstone:a"]);
    expect(seeded.seeded).toBe(true);
    expect(seedOutbox(s, seeded)).toBe(seeded);
  });

  it("resetSyncMeta gives default clocks, an empty outbox, and keeps tombstones, lastStamp and seeded", () => {
    const tombstones = IdMap.fromObject({ z: { deletedAt: 1, updatedBy: "d" } });
    const before = sync({ lastStamp: 42, seeded: true, tombstones, outbox: [{ kind: "task", id: "t1" }] });
    const reset = resetSyncMeta(s, before, now);
    expect(reset).toMatchObject({ lastStamp: 42, seeded: true, outbox: [] });
    expect(reset.tombstones).toEqual(tombstones);
    expect(reset.tasks.get("t1")).toEqual({ updatedAt: 100, updatedBy: "" });
  });
});

describe("upload batch", () => {
  it("gives items for entries that still have a record and clock, and removeSent clears the whole batch", () => {
    const s = state({ tasks: [task("t1")], occurrences: [occ("o1", "t1", 5000)] });
    const tombstones = IdMap.fromObject({ o9: { deletedAt: 77, updatedBy: "other" } });
    const filled = fillSyncMeta(s, sync({ tombstones }), now);
    const withOutbox = {
      ...filled,
      outbox: [
        { kind: "task" as const, id: "gone" },
        { kind: "occurrence" as const, id: "o1" },
        { kind: "tombstone" as const, id: "o9" },
        { kind: "tombstone" as const, id: "never" },
      ],
    };
    const batch = outboxItems(s, withOutbox);
    expect(batch.items.map((i) => i.recordName)).toEqual(["occurrence:o1", "tombstone:o9"]);
    expect(batch.items[1]).toMatchObject({ updatedAt: 77, updatedBy: "other", payload: '{"kind":"occurrence","id":"o9","deletedAt":77}' });
    expect(batch.entries).toHaveLength(4);
    const later = { ...withOutbox, outbox: [...withOutbox.outbox, { kind: "task" as const, id: "t1" }] };
    expect(removeSent(later, batch.entries).outbox).toEqual([{ kind: "task", id: "t1" }]);
  });
});

// ---- change recording against a plain reading of its rule: plain maps copied whole, every
// record of `after` compared with the one of `before` by id, every id of `before` looked up in
// `after`.

interface PlainSync {
  deviceId: string;
  lastStamp: number;
  tasks: Record<string, SyncMeta>;
  occurrences: Record<string, SyncMeta>;
  tombstones: Record<string, Tombstone>;
  outbox: OutboxEntry[];
  seeded: boolean;
}

function referenceRecord(before: AppState, after: AppState, sync: SyncState, now: number) {
  const out: PlainSync = JSON.parse(JSON.stringify(sync));
  let stamp = sync.lastStamp;
  const take = (): SyncMeta => {
    stamp = nextStamp(now, stamp);
    return { updatedAt: stamp, updatedBy: sync.deviceId };
  };
  const enter = (kind: OutboxEntry["kind"], id: string) => {
    if (!out.outbox.some((e) => e.kind === kind && e.id === id)) out.outbox.push({ kind, id });
  };
  let dirty = false;
  let urgent = false;
  for (const task of after.tasks) {
    const old = before.tasks.find((t) => t.id === task.id);
    if (old !== undefined && JSON.stringify(toTaskPayload(old)) === JSON.stringify(toTaskPayload(task))) continue;
    out.tasks[task.id] = take();
    enter("task", task.id);
    dirty = true;
    if (task.deletedAt !== null && (old === undefined || old.deletedAt === null)) urgent = true;
  }
  for (const occurrence of after.occurrences) {
    const old = before.occurrences.find((o) => o.id === occurrence.id);
    if (old !== undefined && JSON.stringify(toOccurrencePayload(old)) === JSON.stringify(toOccurrencePayload(occurrence))) continue;
    out.occurrences[occurrence.id] = take();
    enter("occurrence", occurrence.id);
    dirty = true;
    if (urgentStates.includes(occurrence.state)) urgent = true;
  }
  for (const occurrence of before.occurrences) {
    if (after.occurrences.some((o) => o.id === occurrence.id)) continue;
    const t = take();
    out.tombstones[occurrence.id] = { deletedAt: t.updatedAt, updatedBy: sync.deviceId };
    delete out.occurrences[occurrence.id];
    enter("tombstone", occurrence.id);
    dirty = true;
    urgent = true;
  }
  out.lastStamp = stamp;
  return { sync: out, dirty, urgent };
}

describe("recordLocalChanges on random changes", () => {
  it("records what the plain rule records, and hands back the same section when nothing travels", () => {
    fc.assert(
      fc.property(fc.integer(), fc.integer({ min: 0, max: 30 }), fc.integer({ min: 1, max: 40 }), (seed, size, changes) => {
        const rand = seeded(seed);
        const { state: before, sync } = randomData(rand, size);
        let after = before;
        for (let i = 0; i < changes; i++) after = changeState(rand, after);
        const got = recordLocalChanges(before, after, sync, now);
        const want = referenceRecord(before, after, sync, now);
        expect({ dirty: got.dirty, urgent: got.urgent }).toEqual({ dirty: want.dirty, urgent: want.urgent });
        expect(JSON.stringify(got.sync)).toBe(JSON.stringify(want.sync));
        if (!got.dirty) expect(got.sync).toBe(sync);
      }),
      { numRuns: 300 },
    );
  });
});
