// The bookkeeping that decides what this computer uploads: a clock per record, the outbox of
// records waiting for upload and the memory of deleted occurrences. Every function is pure.

import {
  readSyncState,
  type OutboxEntry,
  type SyncMeta,
  type SyncState,
  type Tombstone,
} from "../core/backup/sync-section";
import { IdMap, type IdMapEditor } from "../core/id-map";
import type { AppState, Occurrence, Task } from "../core/model";
import { runAtOnce, type Slices } from "../core/slices";
import {
  occurrenceItem,
  taskItem,
  toOccurrencePayload,
  toTaskPayload,
  tombstoneItem,
  type MireloSyncItem,
} from "./records";

export { readSyncState };
export type { OutboxEntry, SyncMeta, SyncState, Tombstone };

export interface LocalChanges {
  sync: SyncState;
  /** At least one record was stamped. */
  dirty: boolean;
  /** The change must be uploaded at once. */
  urgent: boolean;
}

export const urgentStates: readonly Occurrence["state"][] = ["completed", "snoozed", "skipped", "archived", "missed"];

/** A logical clock that follows the wall clock but never repeats or goes back. */
export function nextStamp(now: number, last: number): number {
  return now > last ? now : last + 1;
}

export function freshSyncState(deviceId: string): SyncState {
  return {
    deviceId,
    lastStamp: 0,
    tasks: IdMap.empty(),
    occurrences: IdMap.empty(),
    tombstones: IdMap.empty(),
    outbox: [],
    seeded: false,
  };
}

/**
 * Clocks for exactly the records of `state`. A record without one gets a default clock that no
 * device made: its creation (task) or planned (occurrence) time, but never later than `now`,
 * since a default clock in the future would win every later merge against real edits.
 */
export function fillSyncMeta(state: AppState, sync: SyncState, now: number): SyncState {
  const tasks = clocksFor(state.tasks, sync.tasks, (task) => defaultClock(task.createdAt, now));
  const occurrences = clocksFor(state.occurrences, sync.occurrences, (occ) => defaultClock(occ.plannedAt, now));
  return { ...sync, tasks, occurrences };
}

/**
 * The clocks of exactly these records, in their order. A data file written by this computer
 * already holds them so, and then its map is kept as it is.
 */
function clocksFor<T extends { id: string }>(records: readonly T[], clocks: IdMap<SyncMeta>, fallback: (record: T) => SyncMeta): IdMap<SyncMeta> {
  if (clocks.hasKeysInOrder(records.map((r) => r.id))) return clocks;
  const built = IdMap.builder<SyncMeta>(records.length);
  for (const record of records) built.set(record.id, clocks.get(record.id) ?? fallback(record));
  return built.done();
}

function defaultClock(at: number, now: number): SyncMeta {
  return { updatedAt: Math.min(at, now), updatedBy: "" };
}

const entryKey = (kind: OutboxEntry["kind"], id: string): string => `${kind}:${id}`;

/**
 * Adds entries after the present ones, each (kind, id) pair once. An outbox that never went up
 * holds every record, so the set of its pairs is built only once a batch adds more than a few
 * entries; a few additions look through the list instead.
 */
export class OutboxBuilder {
  private keys: Set<string> | null = null;
  private readonly added: OutboxEntry[] = [];

  constructor(private readonly outbox: readonly OutboxEntry[]) {}

  private has(kind: OutboxEntry["kind"], id: string): boolean {
    if (this.keys === null && this.added.length >= 8) {
      this.keys = new Set<string>();
      for (const e of this.outbox) this.keys.add(entryKey(e.kind, e.id));
      for (const e of this.added) this.keys.add(entryKey(e.kind, e.id));
    }
    if (this.keys !== null) return this.keys.has(entryKey(kind, id));
    const same = (e: OutboxEntry): boolean => e.id === id && e.kind === kind;
    return this.outbox.some(same) || this.added.some(same);
  }

  add(kind: OutboxEntry["kind"], id: string): void {
    if (this.has(kind, id)) return;
    this.keys?.add(entryKey(kind, id));
    this.added.push({ kind, id });
  }

  /** The outbox with the added entries; the same list when nothing was added. */
  get entries(): OutboxEntry[] {
    return this.added.length === 0 ? (this.outbox as OutboxEntry[]) : this.outbox.concat(this.added);
  }
}

export function addOutboxEntry(outbox: readonly OutboxEntry[], entry: OutboxEntry): OutboxEntry[] {
  if (outbox.some((e) => e.kind === entry.kind && e.id === entry.id)) return [...outbox];
  return [...outbox, { kind: entry.kind, id: entry.id }];
}

/** Puts every record and tombstone into the outbox once, the first time a section is used. */
export function seedOutbox(state: AppState, sync: SyncState): SyncState {
  if (sync.seeded) return sync;
  const outbox = new OutboxBuilder(sync.outbox);
  for (const task of state.tasks) outbox.add("task", task.id);
  for (const occ of state.occurrences) outbox.add("occurrence", occ.id);
  for (const id of sync.tombstones.keys()) outbox.add("tombstone", id);
  return { ...sync, outbox: outbox.entries, seeded: true };
}

/** After an import: every record gets a default clock and nothing waits for upload. */
export function resetSyncMeta(state: AppState, sync: SyncState, now: number): SyncState {
  return fillSyncMeta(state, { ...sync, tasks: IdMap.empty(), occurrences: IdMap.empty(), outbox: [] }, now);
}

function byId<T extends { id: string }>(records: readonly T[]): Map<string, T> {
  const map = new Map<string, T>();
  for (const r of records) if (!map.has(r.id)) map.set(r.id, r);
  return map;
}

/**
 * For each record of `after` that is not the same object at the same place in `before`, the
 * record of `before` with its id (undefined when new). Records keep their places and ids are
 * unique, so a changed record is usually found at its own place, and while every place of
 * `before` holds its own id in `after`, records past its end can only be new; the id map is
 * built only when something moved.
 */
function pairs<T extends { id: string }>(before: readonly T[], after: readonly T[], visit: (record: T, old: T | undefined) => void): void {
  let ids: Map<string, T> | null = null;
  let lined = after.length >= before.length;
  for (let i = 0; i < after.length; i++) {
    const record = after[i]!;
    const there = before[i];
    if (there === record) continue;
    if (there !== undefined && there.id === record.id) {
      visit(record, there);
      continue;
    }
    if (there === undefined && lined) {
      visit(record, undefined);
      continue;
    }
    lined = false;
    ids ??= byId(before);
    visit(record, ids.get(record.id));
  }
}

/** Whether every record of `before` is still in `after` at its place (nothing was removed). */
function keepsAll<T>(before: readonly T[], after: readonly T[]): boolean {
  if (after.length < before.length) return false;
  for (let i = 0; i < before.length; i++) if (before[i] !== after[i]) return false;
  return true;
}

/** Looking through the whole list is cheaper than building an id set for up to this many ids. */
const fewLookups = 4;

/** The records of `before` whose id is not in `after`, in their order. */
function removedRecords<T extends { id: string }>(before: readonly T[], after: readonly T[]): T[] {
  if (keepsAll(before, after)) return [];
  // Walked side by side, every record that stays lines up with the next one of `after` unless
  // records moved or were put in between; only the others can have left.
  const maybe: T[] = [];
  let j = 0;
  for (const record of before) {
    const next = after[j];
    if (next !== undefined && (next === record || next.id === record.id)) j++;
    else maybe.push(record);
  }
  if (maybe.length === 0) return [];
  if (maybe.length <= fewLookups) return maybe.filter((r) => !after.some((o) => o.id === r.id));
  const ids = new Set(after.map((o) => o.id));
  return maybe.filter((r) => !ids.has(r.id));
}

const sameTaskPayload = (a: Task, b: Task): boolean =>
  a === b || JSON.stringify(toTaskPayload(a)) === JSON.stringify(toTaskPayload(b));

const sameOccurrencePayload = (a: Occurrence, b: Occurrence): boolean =>
  a === b || JSON.stringify(toOccurrencePayload(a)) === JSON.stringify(toOccurrencePayload(b));

/**
 * Stamps every record whose shared projection changed between `before` and `after`. Records
 * are never changed in place, so a record object found unchanged in both states needs no
 * comparison, and the clock maps are persistent, so a change copies only the small parts it
 * touches: one action stays cheap on a large data set.
 */
export function recordLocalChanges(before: AppState, after: AppState, sync: SyncState, now: number): LocalChanges {
  // Opened on the first change of each map (assigned in callbacks, hence the casts).
  let tasks = null as IdMapEditor<SyncMeta> | null;
  let occurrences = null as IdMapEditor<SyncMeta> | null;
  let tombstones = null as IdMapEditor<Tombstone> | null;
  const outbox = new OutboxBuilder(sync.outbox);
  let stamp = sync.lastStamp;
  const take = (): SyncMeta => {
    stamp = nextStamp(now, stamp);
    return { updatedAt: stamp, updatedBy: sync.deviceId };
  };
  let dirty = false;
  let urgent = false;

  pairs(before.tasks, after.tasks, (task, old) => {
    if (old !== undefined && sameTaskPayload(old, task)) return;
    (tasks ??= sync.tasks.edit()).set(task.id, take());
    outbox.add("task", task.id);
    dirty = true;
    if (task.deletedAt !== null && (old === undefined || old.deletedAt === null)) urgent = true;
  });

  pairs(before.occurrences, after.occurrences, (occ, old) => {
    if (old !== undefined && sameOccurrencePayload(old, occ)) return;
    (occurrences ??= sync.occurrences.edit()).set(occ.id, take());
    outbox.add("occurrence", occ.id);
    dirty = true;
    if (urgentStates.includes(occ.state)) urgent = true;
  });

  for (const occ of removedRecords(before.occurrences, after.occurrences)) {
    const t = take();
    (tombstones ??= sync.tombstones.edit()).set(occ.id, { deletedAt: t.updatedAt, updatedBy: sync.deviceId });
    (occurrences ??= sync.occurrences.edit()).delete(occ.id);
    outbox.add("tombstone", occ.id);
    dirty = true;
    urgent = true;
  }

  if (!dirty) return { sync, dirty, urgent };
  return {
    sync: {
      ...sync,
      lastStamp: stamp,
      tasks: tasks?.done() ?? sync.tasks,
      occurrences: occurrences?.done() ?? sync.occurrences,
      tombstones: tombstones?.done() ?? sync.tombstones,
      outbox: outbox.entries,
    },
    dirty,
    urgent,
  };
}

export interface OutboxBatch {
  items: MireloSyncItem[];
  /** The whole outbox as it stood, also the entries whose record has vanished. */
  entries: OutboxEntry[];
}

/** Finds records by id: through the list for a few lookups, else through an id map. */
function finder<T extends { id: string }>(records: readonly T[], lookups: number): (id: string) => T | undefined {
  if (lookups <= fewLookups) return (id) => records.find((r) => r.id === id);
  const ids = byId(records);
  return (id) => ids.get(id);
}

export function outboxItems(state: AppState, sync: SyncState): OutboxBatch {
  return runAtOnce(outboxItemSlices(state, sync));
}

/** `outboxItems` a few hundred entries at a time: after a large pull the outbox can hold thousands. */
export function* outboxItemSlices(state: AppState, sync: SyncState, perPiece = 500): Slices<OutboxBatch> {
  const items: MireloSyncItem[] = [];
  if (sync.outbox.length > 0) {
    const task = finder(state.tasks, sync.outbox.length);
    const occurrence = finder(state.occurrences, sync.outbox.length);
    let count = 0;
    for (const entry of sync.outbox) {
      if (++count % perPiece === 0) yield;
      if (entry.kind === "task") {
        const found = task(entry.id);
        const clock = sync.tasks.get(entry.id);
        if (found !== undefined && clock !== undefined) items.push(taskItem(toTaskPayload(found), clock));
      } else if (entry.kind === "occurrence") {
        const found = occurrence(entry.id);
        const clock = sync.occurrences.get(entry.id);
        if (found !== undefined && clock !== undefined) items.push(occurrenceItem(toOccurrencePayload(found), clock));
      } else {
        const tomb = sync.tombstones.get(entry.id);
        if (tomb !== undefined) {
          items.push(
            tombstoneItem(
              { kind: "occurrence", id: entry.id, deletedAt: tomb.deletedAt },
              { updatedAt: tomb.deletedAt, updatedBy: tomb.updatedBy },
            ),
          );
        }
      }
    }
  }
  return { items, entries: sync.outbox.map((e) => ({ kind: e.kind, id: e.id })) };
}

export function removeSent(sync: SyncState, entries: readonly OutboxEntry[]): SyncState {
  const sent = new Set(entries.map((e) => entryKey(e.kind, e.id)));
  return { ...sync, outbox: sync.outbox.filter((e) => !sent.has(entryKey(e.kind, e.id))) };
}
