// The records that travel between devices. Each payload is a projection of a local record: the
// fields every device shares, in a fixed key order (the phone edition reads them, and change
// recording compares their JSON texts), without what only makes sense on this computer.

import { readRecurrence } from "../core/backup/readers";
import type { SyncMeta } from "../core/backup/sync-section";
import {
  isOccurrenceState,
  isValidAlertMode,
  normalizeDurationMin,
  normalizeLeadMin,
  normalizePlace,
  syncedReminderCancelled,
  type AlertMode,
  type Occurrence,
  type OccurrenceState,
  type RecurrenceRule,
  type Task,
} from "../core/model";
import { isFiniteNumber, isTimeValue } from "../core/rules/calendar";
import { hasOwn, isPlainObject } from "../core/shape";
import type { MireloSyncItem, SyncKind } from "../native/types";

export type { MireloSyncItem, SyncKind } from "../native/types";

/** Keys in this order; the last three only when set. `list` is absent only from senders that know no lists. */
export interface TaskPayload {
  id: string;
  title: string;
  rawInput: string;
  plannedAt: number;
  recurrence: RecurrenceRule | null;
  alertMode: AlertMode;
  createdAt: number;
  deletedAt: number | null;
  list?: string | null;
  listAt: number;
  durationMin?: number;
  place?: string;
  leadMin?: number;
}

/** Keys in this order, all always present. */
export interface OccurrencePayload {
  id: string;
  taskId: string;
  plannedAt: number;
  alertAt: number;
  state: OccurrenceState;
  snoozeCount: number;
  completedAt: number | null;
  reminderCancelled: boolean;
  dateOnly: boolean;
}

export interface TombstonePayload {
  kind: "occurrence";
  id: string;
  deletedAt: number;
}

// ---- writers

export function toTaskPayload(task: Task): TaskPayload {
  const payload: TaskPayload = {
    id: task.id,
    title: task.title,
    rawInput: task.rawInput,
    plannedAt: task.plannedAt,
    recurrence: task.recurrence,
    alertMode: task.alertMode,
    createdAt: task.createdAt,
    deletedAt: task.deletedAt,
    list: task.list,
    listAt: task.listAt,
  };
  addOptionalFields(payload, task);
  return payload;
}

/** The three optional fields, each only when its field rule gives a value (lead: more than 0). */
function addOptionalFields(payload: TaskPayload, source: { durationMin?: unknown; place?: unknown; leadMin?: unknown }): void {
  const durationMin = normalizeDurationMin(source.durationMin);
  if (durationMin !== null) payload.durationMin = durationMin;
  const place = normalizePlace(source.place);
  if (place !== null) payload.place = place;
  const leadMin = normalizeLeadMin(source.leadMin);
  if (leadMin > 0) payload.leadMin = leadMin;
}

export function toOccurrencePayload(occurrence: Occurrence): OccurrencePayload {
  return {
    id: occurrence.id,
    taskId: occurrence.taskId,
    plannedAt: occurrence.plannedAt,
    alertAt: occurrence.alertAt,
    state: occurrence.state,
    snoozeCount: occurrence.snoozeCount,
    completedAt: occurrence.completedAt,
    reminderCancelled: syncedReminderCancelled(occurrence),
    dateOnly: occurrence.dateOnly === true,
  };
}

export function recordNameOf(kind: SyncKind, id: string): string {
  return `${kind}:${id}`;
}

function itemOf(kind: SyncKind, payload: { id: string }, meta: SyncMeta): MireloSyncItem {
  return {
    recordName: recordNameOf(kind, payload.id),
    kind,
    payload: JSON.stringify(payload),
    updatedAt: meta.updatedAt,
    updatedBy: meta.updatedBy,
  };
}

export function taskItem(payload: TaskPayload, meta: SyncMeta): MireloSyncItem {
  return itemOf("task", payload, meta);
}

export function occurrenceItem(payload: OccurrencePayload, meta: SyncMeta): MireloSyncItem {
  return itemOf("occurrence", payload, meta);
}

export function tombstoneItem(payload: TombstonePayload, meta: SyncMeta): MireloSyncItem {
  return itemOf("tombstone", payload, meta);
}

// ---- readers
//
// Never stricter than the writers, never looser than the data file's readers: a time or clock
// must be a finite number inside the Date range. JSON.parse turns 1e400 into Infinity, which
// would be stored, written back as null and make the data file unreadable at the next start.

function parseObject(text: string): Record<string, unknown> | null {
  try {
    const value: unknown = JSON.parse(text);
    return isPlainObject(value) ? value : null;
  } catch {
    return null;
  }
}

function isNonEmptyText(value: unknown): value is string {
  return typeof value === "string" && value.length > 0;
}

function isTimeOrNull(value: unknown): value is number | null {
  return value === null || isTimeValue(value);
}

export function readTaskPayload(text: string): TaskPayload | null {
  const v = parseObject(text);
  if (v === null) return null;
  if (!isNonEmptyText(v.id) || typeof v.title !== "string" || typeof v.rawInput !== "string") return null;
  if (!isTimeValue(v.plannedAt) || !isTimeValue(v.createdAt)) return null;
  if (!hasOwn(v, "deletedAt") || !isTimeOrNull(v.deletedAt)) return null;
  if (!isValidAlertMode(v.alertMode)) return null;
  let recurrence: RecurrenceRule | null = null;
  if (v.recurrence !== null) {
    recurrence = readRecurrence(v.recurrence);
    if (recurrence === null) return null;
  }
  const hasList = hasOwn(v, "list");
  if (hasList && v.list !== null && typeof v.list !== "string") return null;
  if (hasOwn(v, "listAt") && !isTimeValue(v.listAt)) return null;
  const payload: TaskPayload = {
    id: v.id,
    title: v.title,
    rawInput: v.rawInput,
    plannedAt: v.plannedAt,
    recurrence,
    alertMode: v.alertMode,
    createdAt: v.createdAt,
    deletedAt: v.deletedAt,
  } as TaskPayload;
  if (hasList) payload.list = typeof v.list === "string" && v.list.trim() !== "" ? v.list.trim() : null;
  payload.listAt = isTimeValue(v.listAt) ? v.listAt : 0;
  addOptionalFields(payload, v);
  return payload;
}

export function readOccurrencePayload(text: string): OccurrencePayload | null {
  const v = parseObject(text);
  if (v === null) return null;
  if (!isNonEmptyText(v.id) || !isNonEmptyText(v.taskId)) return null;
  if (!isTimeValue(v.plannedAt) || !isTimeValue(v.alertAt) || !isFiniteNumber(v.snoozeCount)) return null;
  if (!isOccurrenceState(v.state)) return null;
  if (!hasOwn(v, "completedAt") || !isTimeOrNull(v.completedAt)) return null;
  if (typeof v.reminderCancelled !== "boolean") return null;
  if (hasOwn(v, "dateOnly") && typeof v.dateOnly !== "boolean") return null;
  return {
    id: v.id,
    taskId: v.taskId,
    plannedAt: v.plannedAt,
    alertAt: v.alertAt,
    state: v.state,
    snoozeCount: v.snoozeCount,
    completedAt: v.completedAt,
    reminderCancelled: v.reminderCancelled,
    dateOnly: v.dateOnly === true,
  };
}

export function readTombstonePayload(text: string): TombstonePayload | null {
  const v = parseObject(text);
  if (v === null || v.kind !== "occurrence" || !isNonEmptyText(v.id) || !isTimeValue(v.deletedAt)) return null;
  return { kind: "occurrence", id: v.id, deletedAt: v.deletedAt };
}

export function isSyncKind(value: unknown): value is SyncKind {
  return value === "task" || value === "occurrence" || value === "tombstone";
}

/**
 * The item with exactly its five keys, or null. The payload is not read here; the clock must be
 * a usable time, because the merge stores it as the record's clock.
 */
export function readSyncItem(value: unknown): MireloSyncItem | null {
  if (!isPlainObject(value)) return null;
  const { recordName, kind, payload, updatedAt, updatedBy } = value;
  if (typeof recordName !== "string" || !isSyncKind(kind) || typeof payload !== "string") return null;
  if (!isTimeValue(updatedAt) || typeof updatedBy !== "string") return null;
  return { recordName, kind, payload, updatedAt, updatedBy };
}
