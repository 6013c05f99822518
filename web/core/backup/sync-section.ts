// The sync bookkeeping as the data file keeps it (the `sync` section of the store document).
// This module only reads and carries the section; the bookkeeping itself belongs to sync.

import { IdMap } from "../id-map";
import { isTimeValue } from "../rules/calendar";
import { hasOwn, isPlainObject, keysFollow } from "../shape";

/** The clock of a record's last change. `updatedBy` is empty for a default clock. */
export interface SyncMeta {
  updatedAt: number;
  updatedBy: string;
}

export interface Tombstone {
  deletedAt: number;
  updatedBy: string;
}

export type OutboxKind = "task" | "occurrence" | "tombstone";

export interface OutboxEntry {
  kind: OutboxKind;
  id: string;
}

/**
 * Keys in this order. The maps are persistent maps that write themselves as JSON objects in the
 * order a plain object would keep; a record id such as "constructor" or "__proto__" is an
 * ordinary key.
 */
export interface SyncState {
  deviceId: string;
  lastStamp: number;
  tasks: IdMap<SyncMeta>;
  occurrences: IdMap<SyncMeta>;
  tombstones: IdMap<Tombstone>;
  outbox: OutboxEntry[];
  seeded: boolean;
}

function readMap<T>(value: unknown, readEntry: (entry: unknown) => T | null): IdMap<T> | null {
  if (!isPlainObject(value)) return null;
  const keys = Object.keys(value);
  const map = IdMap.builder<T>(keys.length);
  for (const key of keys) {
    const entry = readEntry(value[key]);
    if (entry === null) return null;
    map.set(key, entry);
  }
  return map.done();
}

// A clock read in its written form is kept as the parsed object (one per record of the file).
const syncMetaKeys = ["updatedAt", "updatedBy"];

function readSyncMeta(value: unknown): SyncMeta | null {
  if (!isPlainObject(value) || !isTimeValue(value.updatedAt) || typeof value.updatedBy !== "string") return null;
  if (keysFollow(value, syncMetaKeys)) return value as unknown as SyncMeta;
  return { updatedAt: value.updatedAt, updatedBy: value.updatedBy };
}

function readTombstone(value: unknown): Tombstone | null {
  if (!isPlainObject(value) || !isTimeValue(value.deletedAt) || typeof value.updatedBy !== "string") return null;
  return { deletedAt: value.deletedAt, updatedBy: value.updatedBy };
}

function isOutboxKind(value: unknown): value is OutboxKind {
  return value === "task" || value === "occurrence" || value === "tombstone";
}

function readOutboxEntry(value: unknown): OutboxEntry | null {
  if (!isPlainObject(value) || !isOutboxKind(value.kind) || typeof value.id !== "string") return null;
  return { kind: value.kind, id: value.id };
}

/** The section rebuilt from its known keys, or null when any part of it is wrong. */
export function readSyncState(value: unknown): SyncState | null {
  if (!isPlainObject(value)) return null;
  if (typeof value.deviceId !== "string" || value.deviceId.length === 0) return null;
  if (!isTimeValue(value.lastStamp)) return null;
  const tasks = readMap(value.tasks, readSyncMeta);
  const occurrences = readMap(value.occurrences, readSyncMeta);
  const tombstones = readMap(value.tombstones, readTombstone);
  if (tasks === null || occurrences === null || tombstones === null) return null;
  if (!Array.isArray(value.outbox)) return null;
  const outbox: OutboxEntry[] = [];
  for (const item of value.outbox) {
    const entry = readOutboxEntry(item);
    if (entry === null) return null;
    outbox.push(entry);
  }
  return {
    deviceId: value.deviceId,
    lastStamp: value.lastStamp,
    tasks,
    occurrences,
    tombstones,
    outbox,
    seeded: hasOwn(value, "seeded") && value.seeded === true,
  };
}
