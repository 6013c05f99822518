// The bookkeeping that decides what this computer uploads: a clock per record, the outbox of
// records waiting for upload and the memory of deleted occurrences. Every function is pure.

import {
  readSyncState,
  type OutboxEntry,
  type SyncMeta,
  type SyncState,
  type Tombstone,
} from "../core/backup/sync-section";
import type { AppState, Occurrence, Task } from "../core/model";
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

/** A prototype-less map, so that record ids such as "__proto__" stay ordinary keys. */
export function emptyMap<T>(): Record<string, T> {
  return Object.create(null) as Record<string, T>;
}

export function copyMap<T>(map: Record<string, T>): Record<string, T> {
  // A plain loop copies a large prototype-less map about twice as fast as Object.assign.
  const copy = emptyMap<T>();
  for (const key in map) copy[key] = map[key]!;
  return copy;
}

export function hasEntry(map: Record<string, unknown>, id: string): boolean {
  return Object.prototype.hasOwnProperty.call(map, id);
}

export function freshSyncState(deviceId: string): SyncState {
  return {
    deviceId,
    lastStamp: 0,
    tasks: emptyMap(),
    occurrences: emptyMap(),
    tombstones: emptyMap(),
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
  const tasks = emptyMap<SyncMeta>();
  for (const task of state.tasks) {
    tasks[task.id] = hasEntry(sync.tasks, task.id) ? sync.tasks[task.id]! : defaultClock(task.createdAt, now);
  }
  const occurrences = emptyMap<SyncMeta>();
  for (const occ of state.occurrences) {
    occurrences[occ.id] = hasEntry(sync.occurrences, occ.id) ? sync.occurrences[occ.id]! : defaultClock(occ.plannedAt, now);
  }
  return { ...sync, tasks, occurrences };
}

function defaultClock(at: number, now: number): SyncMeta {
  return { updatedAt: Math.min(at, now), updatedBy: "" };
}

const entryKey = (kind: OutboxEntry["kind"], id: string): string => `${kind}:${id}`;

/** Adds entries after the present ones, each (kind, id) pair once, in linear time. */
export class OutboxBuilder {
  private readonly keys = new Set<string>();
  readonly entries: OutboxEntry[];

  constructor(outbox: readonly OutboxEntry[]) {
    this.entries = [...outbox];
    for (const e of outbox) this.keys.add(entryKey(e.kind, e.id));
  }

  add(kind: OutboxEntry["kind"], id: string): void {
    const key = entryKey(kind, id);
    if (this.keys.has(key)) return;
    this.keys.add(key);
    this.entries.push({ kind, id });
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
  for (const id of Object.keys(sync.tombstones)) outbox.add("tombstone", id);
  return { ...sync, outbox: outbox.entries, seeded: true };
}

/** After an import: every record gets a default clock and nothing waits for upload. */
export function resetSyncMeta(state: AppState, sync: SyncState, now: number): SyncState {
  return fillSyncMeta(state, { ...sync, tasks: emptyMap(), occurrences: emptyMap(), outbox: [] }, now);
}

function byId<T extends { id: string }>(records: readonly T[]): Map<string, T> {
  const map = new Map<string, T>();
  for (const r of records) if (!map.has(r.id)) map.set(r.id, r);
  return map;
}

/**
 * For each record of `after`, the record of `before` with its id (undefined when new). Records
 * keep their positions and unchanged ones are shared, so the same object at the same position
 * needs no lookup; the id map is built only when something moved.
 */
function pairs<T extends { id: string }>(before: readonly T[], after: readonly T[], visit: (record: T, old: T | undefined) => void): void {
  let ids: Map<string, T> | null = null;
  for (let i = 0; i < after.length; i++) {
    const record = after[i]!;
    if (before[i] === record) continue;
    ids ??= byId(before);
    visit(record, ids.get(record.id));
  }
}

/** Whether every record of `before` is still in `after` at its position (nothing was removed). */
function keepsAll<T>(before: readonly T[], after: readonly T[]): boolean {
  if (after.length < before.length) return false;
  for (let i = 0; i < before.length; i++) if (before[i] !== after[i]) return false;
  return true;
}

const sameTaskPayload = (a: Task, b: Task): boolean =>
  a === b || JSON.stringify(toTaskPayload(a)) === JSON.stringify(toTaskPayload(b));

const sameOccurrencePayload = (a: Occurrence, b: Occurrence): boolean =>
  a === b || JSON.stringify(toOccurrencePayload(a)) === JSON.stringify(toOccurrencePayload(b));

/** A map copied on its first change; the untouched original is shared. */
class CopyOnWrite<T> {
  private copy: Record<string, T> | null = null;
  constructor(private readonly original: Record<string, T>) {}
  get map(): Record<string, T> {
    return this.copy ?? this.original;
  }
  set(id: string, value: T): void {
    this.copy ??= copyMap(this.original);
    this.copy[id] = value;
  }
  delete(id: string): void {
    if (!hasEntry(this.map, id)) return;
    this.copy ??= copyMap(this.original);
    delete this.copy[id];
  }
}

/**
 * Stamps every record whose shared projection changed between `before` and `after`. Records
 * are never changed in place, so a record object found unchanged in both states needs no
 * comparison, and a clock map is copied only when it changes: one action stays cheap on a
 * large data set.
 */
export function recordLocalChanges(before: AppState, after: AppState, sync: SyncState, now: number): LocalChanges {
  const tasks = new CopyOnWrite(sync.tasks);
  const occurrences = new CopyOnWrite(sync.occurrences);
  const tombstones = new CopyOnWrite(sync.tombstones);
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
    tasks.set(task.id, take());
    outbox.add("task", task.id);
    dirty = true;
    if (task.deletedAt !== null && (old === undefined || old.deletedAt === null)) urgent = true;
  });

  pairs(before.occurrences, after.occurrences, (occ, old) => {
    if (old !== undefined && sameOccurrencePayload(old, occ)) return;
    occurrences.set(occ.id, take());
    outbox.add("occurrence", occ.id);
    dirty = true;
    if (urgentStates.includes(occ.state)) urgent = true;
  });

  if (!keepsAll(before.occurrences, after.occurrences)) {
    const afterIds = new Set(after.occurrences.map((o) => o.id));
    for (const occ of before.occurrences) {
      if (afterIds.has(occ.id)) continue;
      const t = take();
      tombstones.set(occ.id, { deletedAt: t.updatedAt, updatedBy: sync.deviceId });
      occurrences.delete(occ.id);
      outbox.add("tombstone", occ.id);
      dirty = true;
      urgent = true;
    }
  }

  if (!dirty) return { sync, dirty, urgent };
  return {
    sync: { ...sync, lastStamp: stamp, tasks: tasks.map, occurrences: occurrences.map, tombstones: tombstones.map, outbox: outbox.entries },
    dirty,
    urgent,
  };
}

export interface OutboxBatch {
  items: MireloSyncItem[];
  /** The whole outbox as it stood, also the entries whose record has vanished. */
  entries: OutboxEntry[];
}

export function outboxItems(state: AppState, sync: SyncState): OutboxBatch {
  const items: MireloSyncItem[] = [];
  if (sync.outbox.length > 0) {
    const tasks = byId(state.tasks);
    const occs = byId(state.occurrences);
    for (const entry of sync.outbox) {
      if (entry.kind === "task") {
        const task = tasks.get(entry.id);
        if (task !== undefined && hasEntry(sync.tasks, entry.id)) items.push(taskItem(toTaskPayload(task), sync.tasks[entry.id]!));
      } else if (entry.kind === "occurrence") {
        const occ = occs.get(entry.id);
        if (occ !== undefined && hasEntry(sync.occurrences, entry.id)) {
          items.push(occurrenceItem(toOccurrencePayload(occ), sync.occurrences[entry.id]!));
        }
      } else if (hasEntry(sync.tombstones, entry.id)) {
        const tomb = sync.tombstones[entry.id]!;
        items.push(
          tombstoneItem(
            { kind: "occurrence", id: entry.id, deletedAt: tomb.deletedAt },
            { updatedAt: tomb.deletedAt, updatedBy: tomb.updatedBy },
          ),
        );
      }
    }
  }
  return { items, entries: sync.outbox.map((e) => ({ kind: e.kind, id: e.id })) };
}

export function removeSent(sync: SyncState, entries: readonly OutboxEntry[]): SyncState {
  const sent = new Set(entries.map((e) => entryKey(e.kind, e.id)));
  return { ...sync, outbox: sync.outbox.filter((e) => !sent.has(entryKey(e.kind, e.id))) };
}
