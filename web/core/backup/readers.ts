// Readers of the records a backup or data file holds. Each answers a record with the known
// fields only, in the canonical field order, or null for a record it cannot take. A record
// already in that form (as this application and the phone edition write it) is kept as the
// object the parser made; any other is rebuilt. At 60,000 records the copies would be megabytes
// the page made at start only to collect them.
//
// A reader refuses only what the writers could not write back and read again: a number that is
// not finite (1e400 parses as Infinity, which would be written as null and make the next start
// fail) or a time outside the range a Date can hold. Odd but writable values (a fractional
// millisecond, a negative snooze count, weekday 0, every 0 days, day 40 of a month) are kept:
// the phone edition may write them, and refusing one record refuses the whole data file or
// backup. A rule with such a value simply never matches (or, for a day past the month's end,
// falls on its last day).

import {
  isOccurrenceState,
  normalizeAlertMode,
  normalizeDurationMin,
  normalizeLeadMin,
  normalizePlace,
  occurrenceKeys,
  taskKeys,
  type KvEntry,
  type Occurrence,
  type Task,
} from "../model";
import { isFiniteNumber, isTimeValue } from "../rules/calendar";
import { copyCustomRule } from "../rules/custom";
import type { RecurrenceRule } from "../rules/types";
import { hasOwn, isPlainObject, keysFollow } from "../shape";

function isNonEmptyText(value: unknown): value is string {
  return typeof value === "string" && value.length > 0;
}

/**
 * The repeat rule of a document, rebuilt from its known keys, or null when the value is not a
 * rule. An empty weekday list is kept: it reads, and the rule simply never fires.
 */
export function readRecurrence(value: unknown): RecurrenceRule | null {
  if (!isPlainObject(value) || !hasOwn(value, "freq")) return null;
  switch (value.freq) {
    case "daily":
      return { freq: "daily" };
    case "workday":
      return { freq: "workday" };
    case "weekly":
      return Array.isArray(value.weekdays) && value.weekdays.every(isFiniteNumber)
        ? { freq: "weekly", weekdays: [...(value.weekdays as number[])] }
        : null;
    case "everyNDays":
      return isFiniteNumber(value.n) ? { freq: "everyNDays", n: value.n } : null;
    case "monthlyDay":
      return isFiniteNumber(value.day) ? { freq: "monthlyDay", day: value.day } : null;
    case "custom":
      return copyCustomRule(value);
    default:
      return null;
  }
}

export function isValidRecurrence(value: unknown): boolean {
  return readRecurrence(value) !== null;
}

/** Missing, null or a time: what `deletedAt` and `completedAt` may hold. */
function isOptionalTime(obj: Record<string, unknown>, key: string): boolean {
  return !hasOwn(obj, key) || obj[key] === null || isTimeValue(obj[key]);
}

export function readTask(value: unknown): Task | null {
  if (!isPlainObject(value)) return null;
  const v = value;
  if (!isNonEmptyText(v.id) || typeof v.title !== "string" || typeof v.rawInput !== "string") return null;
  if (!isTimeValue(v.plannedAt) || !isTimeValue(v.createdAt)) return null;
  if (hasOwn(v, "list") && v.list !== null && typeof v.list !== "string") return null;
  if (hasOwn(v, "listAt") && !isTimeValue(v.listAt)) return null;
  if (!isOptionalTime(v, "deletedAt")) return null;
  let recurrence: RecurrenceRule | null = null;
  if (hasOwn(v, "recurrence") && v.recurrence !== null) {
    recurrence = readRecurrence(v.recurrence);
    if (recurrence === null) return null;
  }
  const list = typeof v.list === "string" && v.list.trim() !== "" ? v.list.trim() : null;
  if (
    v.recurrence === null &&
    v.alertMode === normalizeAlertMode(v.alertMode) &&
    v.deletedAt === (isTimeValue(v.deletedAt) ? v.deletedAt : null) &&
    v.list === list &&
    isTimeValue(v.listAt) &&
    v.durationMin === normalizeDurationMin(v.durationMin) &&
    v.place === normalizePlace(v.place) &&
    v.leadMin === normalizeLeadMin(v.leadMin) &&
    keysFollow(v, taskKeys)
  ) {
    return v as unknown as Task;
  }
  return {
    id: v.id,
    title: v.title,
    rawInput: v.rawInput,
    plannedAt: v.plannedAt,
    recurrence,
    alertMode: normalizeAlertMode(v.alertMode),
    createdAt: v.createdAt,
    deletedAt: isTimeValue(v.deletedAt) ? v.deletedAt : null,
    list,
    listAt: isTimeValue(v.listAt) ? v.listAt : 0,
    durationMin: normalizeDurationMin(v.durationMin),
    place: normalizePlace(v.place),
    leadMin: normalizeLeadMin(v.leadMin),
  };
}

function isOptionalBoolean(obj: Record<string, unknown>, key: string): boolean {
  return !hasOwn(obj, key) || typeof obj[key] === "boolean";
}

export function readOccurrence(value: unknown): Occurrence | null {
  if (!isPlainObject(value)) return null;
  const v = value;
  if (!isNonEmptyText(v.id) || !isNonEmptyText(v.taskId)) return null;
  if (!isTimeValue(v.plannedAt) || !isTimeValue(v.alertAt)) return null;
  if (!isOccurrenceState(v.state)) return null;
  const ids = v.waveAlarmIds;
  if (hasOwn(v, "waveAlarmIds") && !(Array.isArray(ids) && ids.every((id) => typeof id === "string"))) return null;
  if (hasOwn(v, "snoozeCount") && !isFiniteNumber(v.snoozeCount)) return null;
  if (!isOptionalTime(v, "completedAt")) return null;
  if (!isOptionalBoolean(v, "dateOnly") || !isOptionalBoolean(v, "reminderCancelled") || !isOptionalBoolean(v, "isNote")) {
    return null;
  }
  const completedAt = isTimeValue(v.completedAt) ? v.completedAt : v.state === "completed" ? v.plannedAt : null;
  if (
    Array.isArray(ids) &&
    typeof v.snoozeCount === "number" &&
    v.completedAt === completedAt &&
    typeof v.dateOnly === "boolean" &&
    keysFollow(v, occurrenceKeys, 9)
  ) {
    return v as unknown as Occurrence;
  }
  const occurrence: Occurrence = {
    id: v.id,
    taskId: v.taskId,
    plannedAt: v.plannedAt,
    alertAt: v.alertAt,
    state: v.state,
    waveAlarmIds: Array.isArray(ids) ? [...(ids as string[])] : [],
    snoozeCount: typeof v.snoozeCount === "number" ? v.snoozeCount : 0,
    completedAt,
    dateOnly: v.dateOnly === true,
  };
  if (typeof v.reminderCancelled === "boolean") occurrence.reminderCancelled = v.reminderCancelled;
  if (typeof v.isNote === "boolean") occurrence.isNote = v.isNote;
  return occurrence;
}

export function readKvEntry(value: unknown): KvEntry | null {
  if (!isPlainObject(value) || !isNonEmptyText(value.key) || typeof value.value !== "string") return null;
  return { key: value.key, value: value.value };
}
