// Small records and settings for the display tests: only what a case changes is spelled out.

import { localTime } from "../../core/days";
import type { Occurrence, Task } from "../../core/model";
import { set24HourClock, setLanguage, setRegion } from "../../locale";
import type { TaskItem } from "./rows";

export const minute = 60_000;
export const zone = Intl.DateTimeFormat().resolvedOptions().timeZone;

/** Local wall-clock time, month 1 to 12. */
export function at(year: number, month: number, day: number, hour = 0, min = 0): number {
  return localTime(year, month - 1, day, hour, min);
}

/** A Thursday: 2026-03-05 at the given time. */
export function thu(hour: number, min = 0, dayOffset = 0): number {
  return at(2026, 3, 5 + dayOffset, hour, min);
}

/** The three display styles every text is checked in. */
export type Style = "zh" | "en12" | "en24";
export const styles: readonly Style[] = ["zh", "en12", "en24"];

export function useStyle(style: Style, region: string | null = null): void {
  setLanguage(style === "zh" ? "zh" : "en");
  set24HourClock(style === "en24");
  setRegion(region);
}

export function task(fields: Partial<Task> = {}): Task {
  return {
    id: fields.id ?? "t1",
    title: fields.title ?? "Dentist",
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

/** A scheduled timed occurrence planned for its alert time unless told otherwise. */
export function occ(alertAt: number, fields: Partial<Occurrence> = {}): Occurrence {
  return {
    id: fields.id ?? "o1",
    taskId: fields.taskId ?? "t1",
    plannedAt: fields.plannedAt ?? alertAt,
    alertAt,
    state: fields.state ?? "scheduled",
    waveAlarmIds: fields.waveAlarmIds ?? [],
    snoozeCount: fields.snoozeCount ?? 0,
    completedAt: fields.completedAt ?? null,
    dateOnly: fields.dateOnly ?? false,
  };
}

export function item(taskFields: Partial<Task>, alertAt: number, occFields: Partial<Occurrence> = {}): TaskItem {
  return { task: task(taskFields), occ: occ(alertAt, occFields) };
}
