// The records that hold the user's data, the rules every writer applies to their fields, ids,
// settings and lookups. Records are never changed in place and keep the field order below:
// the store and the sync bookkeeping detect changes by comparing JSON texts.

import { dayStart } from "./days";
import type { RecurrenceRule } from "./rules/types";

export type { RecurrenceRule } from "./rules/types";
export { dayStart, nextDayStart, dateOnlyAlertAt, isDayOver } from "./days";

export type AlertMode = "gentle" | "strong";

export type OccurrenceState = "scheduled" | "snoozed" | "noted" | "completed" | "missed" | "skipped" | "archived";

/** Field order is part of the contract; build literals in this order (or use `makeTask`). */
export interface Task {
  id: string;
  title: string;
  rawInput: string;
  plannedAt: number;
  recurrence: RecurrenceRule | null;
  alertMode: AlertMode;
  createdAt: number;
  deletedAt: number | null;
  list: string | null;
  listAt: number;
  durationMin: number | null;
  place: string | null;
  leadMin: number;
}

/** Field order is part of the contract; the two flags come last and only when set. */
export interface Occurrence {
  id: string;
  taskId: string;
  plannedAt: number;
  alertAt: number;
  state: OccurrenceState;
  waveAlarmIds: string[];
  snoozeCount: number;
  completedAt: number | null;
  dateOnly: boolean;
  reminderCancelled?: boolean;
  isNote?: boolean;
}

export interface KvEntry {
  key: string;
  value: string;
}

export interface AppState {
  tasks: Task[];
  occurrences: Occurrence[];
  kv: KvEntry[];
}

// Frozen through and through: a writer that pushes into the shared empty lists fails loudly
// instead of leaking records into every later empty state.
export const emptyAppState: AppState = Object.freeze({
  tasks: Object.freeze([]) as unknown as Task[],
  occurrences: Object.freeze([]) as unknown as Occurrence[],
  kv: Object.freeze([]) as unknown as KvEntry[],
});

/** Rebuilds a task with its fields in the canonical order (extra keys are dropped). */
export function makeTask(t: Task): Task {
  return {
    id: t.id,
    title: t.title,
    rawInput: t.rawInput,
    plannedAt: t.plannedAt,
    recurrence: t.recurrence,
    alertMode: t.alertMode,
    createdAt: t.createdAt,
    deletedAt: t.deletedAt,
    list: t.list,
    listAt: t.listAt,
    durationMin: t.durationMin,
    place: t.place,
    leadMin: t.leadMin,
  };
}

/** An occurrence's keys in the canonical order of `makeOccurrence`; the last two only when set. */
export const occurrenceKeys: readonly string[] = ["id", "taskId", "plannedAt", "alertAt", "state", "waveAlarmIds", "snoozeCount", "completedAt", "dateOnly", "reminderCancelled", "isNote"];
/** A task's keys in the canonical order of `makeTask`. */
export const taskKeys: readonly string[] = ["id", "title", "rawInput", "plannedAt", "recurrence", "alertMode", "createdAt", "deletedAt", "list", "listAt", "durationMin", "place", "leadMin"];

/** Rebuilds an occurrence in the canonical order; an absent flag stays absent. */
export function makeOccurrence(o: Occurrence): Occurrence {
  const out: Occurrence = {
    id: o.id,
    taskId: o.taskId,
    plannedAt: o.plannedAt,
    alertAt: o.alertAt,
    state: o.state,
    waveAlarmIds: o.waveAlarmIds,
    snoozeCount: o.snoozeCount,
    completedAt: o.completedAt,
    dateOnly: o.dateOnly,
  };
  if (o.reminderCancelled !== undefined) out.reminderCancelled = o.reminderCancelled;
  if (o.isNote !== undefined) out.isNote = o.isNote;
  return out;
}

// ---- occurrence states

export const occurrenceStates: readonly OccurrenceState[] = [
  "scheduled",
  "snoozed",
  "noted",
  "completed",
  "missed",
  "skipped",
  "archived",
];

/** Only these alert, roll over and block the creation of a next occurrence. */
export const activeStates: readonly OccurrenceState[] = ["scheduled", "snoozed"];

/** Views, counts and backup summaries count these. */
export const openStates: readonly OccurrenceState[] = ["scheduled", "snoozed", "missed", "noted"];

export function isOccurrenceState(value: unknown): value is OccurrenceState {
  return typeof value === "string" && (occurrenceStates as readonly string[]).includes(value);
}

export function isActiveState(state: OccurrenceState): boolean {
  return activeStates.includes(state);
}

export function isOpenState(state: OccurrenceState): boolean {
  return openStates.includes(state);
}

// ---- field rules: each takes any value, so readers of files and sync payloads can pass what they found

export const maxDurationMin = 1439;
export const maxLeadMin = 144_000_000_000;
export const maxPlaceLength = 40;

export const leadPresets: readonly number[] = [0, 10, 30, 60, 120];

export function codePointLength(text: string): number {
  let n = 0;
  for (const _ of text) n++;
  return n;
}

export function normalizeDurationMin(value: unknown): number | null {
  return typeof value === "number" && Number.isInteger(value) && value >= 1 && value <= maxDurationMin ? value : null;
}

export function normalizeLeadMin(value: unknown): number {
  return typeof value === "number" && Number.isInteger(value) && value > 0 && value <= maxLeadMin ? value : 0;
}

export function normalizePlace(value: unknown): string | null {
  if (typeof value !== "string") return null;
  const trimmed = value.trim();
  const length = codePointLength(trimmed);
  return length >= 1 && length <= maxPlaceLength ? trimmed : null;
}

export function isValidAlertMode(value: unknown): value is AlertMode {
  return value === "gentle" || value === "strong";
}

/** An invalid mode read from a file or payload falls back to the quiet one. */
export function normalizeAlertMode(value: unknown): AlertMode {
  return isValidAlertMode(value) ? value : "gentle";
}

// ---- occurrence flags

export function derivedReminderCancelled(o: Occurrence): boolean {
  return o.state === "missed" && o.waveAlarmIds.length === 0;
}

export function derivedIsNote(o: Occurrence): boolean {
  if (o.dateOnly) return false;
  if (o.state === "noted") return true;
  return (o.state === "completed" || o.state === "archived") && o.waveAlarmIds.length === 0;
}

export function isNoteOf(o: Occurrence): boolean {
  return typeof o.isNote === "boolean" ? o.isNote : derivedIsNote(o);
}

export function reminderCancelledOf(o: Occurrence): boolean {
  if (o.state !== "missed" && o.state !== "archived") return false;
  return typeof o.reminderCancelled === "boolean" ? o.reminderCancelled : derivedReminderCancelled(o);
}

/** What the sync payload carries: only a missed instance can have a cancelled reminder there. */
export function syncedReminderCancelled(o: Occurrence): boolean {
  if (o.state !== "missed") return false;
  return typeof o.reminderCancelled === "boolean" ? o.reminderCancelled : derivedReminderCancelled(o);
}

/** Pins both flags, so that emptying the planned ids (as an import does) cannot change them. */
export function withExplicitFlags(o: Occurrence): Occurrence {
  return makeOccurrence({ ...o, reminderCancelled: reminderCancelledOf(o), isNote: isNoteOf(o) });
}

// ---- ids

/** Operations take ids from their context's generator; this is what the real context uses. */
export function newId(): string {
  return globalThis.crypto.randomUUID().toLowerCase();
}

/**
 * Every device derives the same id for the same instance of a series, so the instance merges
 * instead of doubling when devices sync. The time is written as plain decimal digits.
 */
export function nextOccurrenceId(taskId: string, plannedAt: number): string {
  if (!Number.isFinite(plannedAt)) throw new RangeError(`planned time is not a finite number: ${plannedAt}`);
  return `${taskId}@${BigInt(Math.round(plannedAt)).toString()}`;
}

// ---- settings

export const kvKeys = {
  listsOrder: "lists.order",
  defaultAlertMode: "defaultAlertMode",
  soundId: "sound.id",
  tipsListSeen: "tips.listSeen",
} as const;

/** Settings under these prefixes belong to this machine and never travel in a backup. */
export const deviceLocalPrefixes: readonly string[] = ["aiSplit.", "device.", "analytics.", "sync."];

export function isDeviceLocalKey(key: string): boolean {
  return deviceLocalPrefixes.some((prefix) => key.startsWith(prefix));
}

export function getKv(state: AppState, key: string): string | null {
  const entry = state.kv.find((e) => e.key === key);
  return entry === undefined ? null : entry.value;
}

/** Setting a key removes every entry with it and appends one at the end. */
export function setKv<S extends AppState>(state: S, key: string, value: string): S {
  return { ...state, kv: [...state.kv.filter((e) => e.key !== key), { key, value }] };
}

export function defaultAlertModeOf(state: AppState): AlertMode {
  return getKv(state, kvKeys.defaultAlertMode) === "strong" ? "strong" : "gentle";
}

// ---- lookups

export function findTask(state: AppState, id: string): Task | undefined {
  return state.tasks.find((t) => t.id === id);
}

export function findOccurrence(state: AppState, id: string): Occurrence | undefined {
  return state.occurrences.find((o) => o.id === id);
}

/** Replaces every task with the same id, in place; other records are shared. */
export function replaceTask<S extends AppState>(state: S, task: Task): S {
  return { ...state, tasks: state.tasks.map((t) => (t.id === task.id ? task : t)) };
}

/** Replaces every occurrence with the same id, in place; other records are shared. */
export function replaceOccurrence<S extends AppState>(state: S, occurrence: Occurrence): S {
  return {
    ...state,
    occurrences: state.occurrences.map((o) => (o.id === occurrence.id ? occurrence : o)),
  };
}

/**
 * Orders occurrences for the sections: by day, timed instances before date-only ones of the
 * same day (a date-only instance alerts at 09:00 but belongs after the day's timed ones),
 * then by alert time.
 */
export function compareOccurrences(a: Occurrence, b: Occurrence): number {
  const byDay = dayStart(a.alertAt) - dayStart(b.alertAt);
  if (byDay !== 0) return byDay;
  if (a.dateOnly !== b.dateOnly) return a.dateOnly ? 1 : -1;
  return a.alertAt - b.alertAt;
}
