// Reading what was written gives back the same data, and anything a reader accepts can be
// written and read again: a damaged backup must never leave the data file unreadable.

import fc from "fast-check";
import { describe, expect, it } from "vitest";
import { isDeviceLocalKey, occurrenceStates, type AppState, type KvEntry, type Occurrence, type Task } from "../model";
import type { CustomRecurrenceRule, RecurrenceRule } from "../rules/types";
import { buildStoreDocument, exportBackupText, parseBackup, readStoreDocument } from "./index";
import type { SyncState } from "./sync-section";
import { IdMap } from "../id-map";

const time = fc.oneof(
  fc.integer({ min: 0, max: 4_102_444_800_000 }),
  fc.constantFrom(-8.64e15, 8.64e15, 0, -1, 1_772_000_000_000.25),
);
// Odd numbers the phone edition may write: readers keep them, so they must survive a round trip.
const oddNumber = fc.oneof(fc.integer({ min: -50, max: 50 }), fc.double({ noNaN: true, noDefaultInfinity: true }));
const text = fc.string({ unit: "binary", maxLength: 12 });
const id = fc.string({ unit: "binary", minLength: 1, maxLength: 8 });
const trimmedName = (max: number) =>
  fc.string({ unit: "grapheme", minLength: 1, maxLength: max }).map((s) => s.trim()).filter((s) => s !== "" && [...s].length <= max);

const intList = (min: number, max: number, exclude0 = false) =>
  fc.array(fc.integer({ min, max }).filter((v) => !exclude0 || v !== 0), { minLength: 1, maxLength: 4 });

const customRule: fc.Arbitrary<CustomRecurrenceRule> = fc
  .record(
    {
      unit: fc.constantFrom("day", "week", "month", "year" as const),
      interval: fc.integer({ min: 1, max: 1000 }),
      weekdays: fc.array(fc.record({ day: fc.integer({ min: 1, max: 7 }), nth: fc.integer({ min: -53, max: 53 }) }), { minLength: 1, maxLength: 3 }),
      monthDays: intList(-31, 31, true),
      months: intList(1, 12),
      setPositions: intList(-366, 366, true),
      weekStart: fc.integer({ min: 1, max: 7 }),
      dateOnly: fc.boolean(),
      end: fc.oneof(fc.record({ until: time }), fc.record({ count: fc.integer({ min: 1, max: 100000 }) })),
    },
    { requiredKeys: ["unit", "interval"] },
  )
  .map((r) => {
    // The readers write a rule's keys in the canonical order.
    const out: CustomRecurrenceRule = { freq: "custom", unit: r.unit, interval: r.interval };
    for (const key of ["weekdays", "monthDays", "months", "setPositions", "weekStart", "dateOnly", "end"] as const) {
      if (r[key] !== undefined) (out as unknown as Record<string, unknown>)[key] = r[key];
    }
    return out;
  });

const rule: fc.Arbitrary<RecurrenceRule | null> = fc.oneof(
  fc.constant(null),
  fc.constant({ freq: "daily" as const }),
  fc.constant({ freq: "workday" as const }),
  fc.array(fc.oneof(fc.integer({ min: 1, max: 7 }), oddNumber), { maxLength: 7 }).map((weekdays) => ({ freq: "weekly" as const, weekdays })),
  fc.oneof(fc.integer({ min: 1, max: 100_000 }), oddNumber).map((n) => ({ freq: "everyNDays" as const, n })),
  fc.oneof(fc.integer({ min: 1, max: 31 }), oddNumber).map((day) => ({ freq: "monthlyDay" as const, day })),
  customRule,
);

const taskWithout = (taskId: string): fc.Arbitrary<Task> =>
  fc
    .record({
      title: text,
      rawInput: text,
      plannedAt: time,
      recurrence: rule,
      alertMode: fc.constantFrom("gentle", "strong" as const),
      createdAt: time,
      deletedAt: fc.option(time),
      list: fc.option(trimmedName(20)),
      listAt: time,
      durationMin: fc.option(fc.integer({ min: 1, max: 1439 })),
      place: fc.option(trimmedName(40)),
      leadMin: fc.oneof(fc.constant(0), fc.integer({ min: 1, max: 144_000_000_000 })),
    })
    .map((t) => ({ id: taskId, ...t }));

const occurrenceWith = (occId: string, taskIds: string[]): fc.Arbitrary<Occurrence> =>
  fc
    .record({
      taskId: taskIds.length > 0 ? fc.constantFrom(...taskIds) : id,
      plannedAt: time,
      alertAt: time,
      state: fc.constantFrom(...occurrenceStates),
      waveAlarmIds: fc.array(text, { maxLength: 2 }),
      snoozeCount: fc.oneof(fc.nat(), oddNumber),
      completedAt: fc.option(time),
      dateOnly: fc.boolean(),
      reminderCancelled: fc.option(fc.boolean(), { nil: undefined }),
      isNote: fc.option(fc.boolean(), { nil: undefined }),
    })
    .map((o) => {
      const out: Occurrence = {
        id: occId,
        taskId: o.taskId,
        plannedAt: o.plannedAt,
        alertAt: o.alertAt,
        state: o.state,
        waveAlarmIds: o.waveAlarmIds,
        snoozeCount: o.snoozeCount,
        // A completed instance always has its completion time.
        completedAt: o.state === "completed" ? (o.completedAt ?? o.plannedAt) : o.completedAt,
        dateOnly: o.dateOnly,
      };
      if (o.reminderCancelled !== undefined) out.reminderCancelled = o.reminderCancelled;
      if (o.isNote !== undefined) out.isNote = o.isNote;
      return out;
    });

const kvEntry: fc.Arbitrary<KvEntry> = fc.record({
  key: fc.oneof(id, fc.constantFrom("sync.", "device.", "aiSplit.", "analytics.").chain((p) => text.map((s) => p + s))),
  value: text,
});

const appState: fc.Arbitrary<AppState> = fc
  .tuple(fc.uniqueArray(id, { maxLength: 5 }), fc.uniqueArray(id, { maxLength: 6 }))
  .chain(([taskIds, occIds]) =>
    fc.record({
      tasks: fc.tuple(...taskIds.map(taskWithout)),
      occurrences: fc.tuple(...occIds.map((o) => occurrenceWith(o, taskIds))),
      kv: fc.array(kvEntry, { maxLength: 5 }),
    }),
  );

const meta = fc.record({ updatedAt: time, updatedBy: text });
const syncState: fc.Arbitrary<SyncState> = fc.record({
  deviceId: id,
  lastStamp: time,
  tasks: fc.dictionary(id, meta, { maxKeys: 3 }).map(IdMap.fromObject),
  occurrences: fc.dictionary(id, meta, { maxKeys: 3 }).map(IdMap.fromObject),
  tombstones: fc.dictionary(id, fc.record({ deletedAt: time, updatedBy: text }), { maxKeys: 3 }).map(IdMap.fromObject),
  outbox: fc.array(fc.record({ kind: fc.constantFrom("task", "occurrence", "tombstone" as const), id }), { maxLength: 3 }),
  seeded: fc.boolean(),
});

describe("documents round-trip", () => {
  it("the store document gives back the state and the sync section, and writes the same text again", () => {
    fc.assert(
      fc.property(appState, syncState, time, (state, sync, exportedAt) => {
        const written = buildStoreDocument(state, sync, exportedAt);
        const read = readStoreDocument(written);
        if (!read.ok) throw new Error(read.error);
        expect(JSON.stringify(read.state)).toBe(JSON.stringify(state));
        expect(read.sync === null || read.sync === "invalid").toBe(false);
        expect(JSON.stringify(read.sync)).toBe(JSON.stringify(sync));
        expect(buildStoreDocument(read.state, read.sync as SyncState, exportedAt)).toBe(written);
      }),
      { numRuns: 300 },
    );
  });

  it("a backup gives back everything but the device-local settings", () => {
    fc.assert(
      fc.property(appState, time, (state, exportedAt) => {
        const parsed = parseBackup(exportBackupText(state, exportedAt));
        if (!parsed.ok) throw new Error(parsed.error);
        const { snapshot } = parsed;
        expect(snapshot.exportedAt).toBe(exportedAt);
        expect(JSON.stringify(snapshot.tasks)).toBe(JSON.stringify(state.tasks));
        expect(JSON.stringify(snapshot.occurrences)).toBe(JSON.stringify(state.occurrences));
        expect(snapshot.kv).toEqual(state.kv.filter((e) => !isDeviceLocalKey(e.key)));
      }),
      { numRuns: 300 },
    );
  });

  // Damaged documents: one field of a valid task, occurrence or custom rule is replaced by an
  // odd value. Whatever the reader accepts must survive being written and read back.
  const oddValue = fc.oneof(
    { arbitrary: fc.constantFrom(1e300, -1e300), weight: 4 },
    { arbitrary: fc.constantFrom(-0, 8.64e15 + 1, 0.5, Number.MAX_SAFE_INTEGER + 2, null, "", " x ", true, [], {}), weight: 3 },
    { arbitrary: fc.double(), weight: 1 },
    { arbitrary: fc.integer(), weight: 1 },
    { arbitrary: text, weight: 1 },
  );
  const withOneField = (record: object, key: string, value: unknown): Record<string, unknown> => ({
    ...(record as Record<string, unknown>),
    [key]: value,
  });
  const damagedDocument = fc
    .tuple(taskWithout("t"), occurrenceWith("o", ["t"]), customRule, fc.nat(40), oddValue)
    .map(([task, occurrence, custom, pick, value]) => {
      const taskKeys = Object.keys(task);
      const occKeys = Object.keys(occurrence);
      const ruleKeys = [...Object.keys(custom), "weekdays", "monthDays", "end"];
      let t: Record<string, unknown> = { ...task };
      let o: Record<string, unknown> = { ...occurrence };
      if (pick < taskKeys.length) t = withOneField(task, taskKeys[pick]!, value);
      else if (pick < taskKeys.length + occKeys.length) o = withOneField(occurrence, occKeys[pick - taskKeys.length]!, value);
      else t = { ...task, recurrence: withOneField(custom, ruleKeys[pick % ruleKeys.length]!, value) };
      // Overflowing numbers reach the reader as Infinity.
      return JSON.stringify({ schemaVersion: 2, exportedAt: 0, tasks: [t], occurrences: [o] }).replace(/1e\+300/g, "1e400");
    });

  it("anything the reader accepts is written and read back unchanged", () => {
    let accepted = 0;
    fc.assert(
      fc.property(damagedDocument, (text1) => {
        const first = readStoreDocument(text1);
        if (!first.ok) return;
        accepted++;
        const sync: SyncState = { deviceId: "d", lastStamp: 0, tasks: IdMap.empty(), occurrences: IdMap.empty(), tombstones: IdMap.empty(), outbox: [], seeded: false };
        const written = buildStoreDocument(first.state, sync, 0);
        const second = readStoreDocument(written);
        if (!second.ok) throw new Error(`written document refused: ${second.error}`);
        expect(JSON.stringify(second.state)).toBe(JSON.stringify(first.state));
      }),
      { numRuns: 1500 },
    );
    // The property says nothing unless damaged documents do get through the reader.
    expect(accepted).toBeGreaterThan(20);
  });
});
