// The reminder one occurrence wants.

import type { Occurrence, Task } from "../core/model";
import { effectiveAlertAt, isActiveOccurrence } from "./alerts";
import { notifRequestId } from "./ids";
import { defaultSoundId, notifSound } from "./sounds";
import { reminderTexts } from "./texts";
import type { NotifRequest } from "./types";

/** A fire time not more than this after now is too close to schedule. */
export const scheduleMarginMs = 1000;

export function requestFor(task: Task, occurrence: Occurrence, now: number, soundId: string = defaultSoundId): NotifRequest[] {
  // Date-only items are reminded only by their day's digest.
  if (!isActiveOccurrence(occurrence) || task.deletedAt !== null || occurrence.dateOnly) return [];
  const fireAt = effectiveAlertAt(task, occurrence, now);
  // Written as a negated comparison so that an unreadable time (NaN) asks for nothing too.
  if (!(fireAt > now + scheduleMarginMs)) return [];
  return [
    {
      id: notifRequestId(occurrence.id, fireAt, 0),
      occId: occurrence.id,
      title: task.title,
      body: reminderTexts().due,
      fireAt,
      timeSensitive: true,
      sound: notifSound(soundId),
      actions: true,
    },
  ];
}

/** The first task with each id, as the lookups of the task core find it. */
export function tasksById(tasks: readonly Task[], include: (task: Task) => boolean = () => true): Map<string, Task> {
  const byId = new Map<string, Task>();
  for (const task of tasks) {
    if (!byId.has(task.id) && include(task)) byId.set(task.id, task);
  }
  return byId;
}
