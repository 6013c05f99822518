// Small records for the reminder tests: only what a case changes is spelled out.

import { localTime } from "../core/days";
import type { AppState, KvEntry, Occurrence, Task } from "../core/model";

export const minute = 60_000;

/** A fixed local day, so that every time zone sees the same wall-clock times. */
export function at(hour: number, minuteOfHour = 0, dayOffset = 0): number {
  return localTime(2025, 5, 10 + dayOffset, hour, minuteOfHour);
}

export function task(id: string, fields: Partial<Task> = {}): Task {
  return {
    id,
    title: fields.title ?? `title ${id}`,
    rawInput: fields.rawInput ?? "",
    plannedAt: fields.plannedAt ?? 0,
    recurrence: fields.recurrence ?? null,
    alertMode: fields.alertMode ?? "gentle",
    createdAt: fields.createdAt ?? 0,
    deletedAt: fields.deletedAt ?? null,
    list: fields.list ?? null,
    listAt: fields.listAt ?? 0,
    durationMin: fields.durationMin ?? null,
    place: fields.place ?? null,
    leadMin: fields.leadMin ?? 0,
  };
}

/** A scheduled timed occurrence due at `alertAt`, planned for that time unless told otherwise. */
export function occ(id: string, taskId: string, alertAt: number, fields: Partial<Occurrence> = {}): Occurrence {
  return {
    id,
    taskId,
    plannedAt: fields.plannedAt ?? alertAt,
    alertAt,
    state: fields.state ?? "scheduled",
    waveAlarmIds: fields.waveAlarmIds ?? [],
    snoozeCount: fields.snoozeCount ?? 0,
    completedAt: fields.completedAt ?? null,
    dateOnly: fields.dateOnly ?? false,
  };
}

/** A date-only occurrence of the day `dayOffset` days after the fixed day. */
export function dateOnlyOcc(id: string, taskId: string, dayOffset: number, fields: Partial<Occurrence> = {}): Occurrence {
  return occ(id, taskId, at(9, 0, dayOffset), { waveAlarmIds: ["day-digest"], ...fields, dateOnly: true });
}

export function state(tasks: Task[], occurrences: Occurrence[], kv: KvEntry[] = []): AppState {
  return { tasks, occurrences, kv };
}
