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
  const request = reminderRequest(task, occurrence, now, reminderTexts().due, notifSound(soundId));
  return request === null ? [] : [request];
}

interface RequestIdMemo {
  occId: string;
  fireAt: number;
  id: string;
}

// The reconcile runs every 30 seconds over a state whose occurrence records mostly stay the same
// objects, and its cost is dominated by building each wanted id afresh and hashing it for the
// lookup in the pending set. Handing back the same string for the same occurrence and fire
// time lets the engine reuse the string's hash. Both inputs are checked, so a record changed in
// place still gets its own id; the weak keys let dropped records go.
const requestIds = new WeakMap<Occurrence, RequestIdMemo>();

function requestIdOf(occurrence: Occurrence, fireAt: number): string {
  const memo = requestIds.get(occurrence);
  if (memo !== undefined && memo.fireAt === fireAt && memo.occId === occurrence.id) return memo.id;
  const id = notifRequestId(occurrence.id, fireAt, 0);
  requestIds.set(occurrence, { occId: occurrence.id, fireAt, id });
  return id;
}

/**
 * `requestFor` with the texts of the request already settled, so that a reconcile over every
 * occurrence looks them up once.
 */
export function reminderRequest(task: Task, occurrence: Occurrence, now: number, body: string, sound: string | null): NotifRequest | null {
  // Date-only items are reminded only by their day's digest.
  if (!isActiveOccurrence(occurrence) || task.deletedAt !== null || occurrence.dateOnly) return null;
  // A lead only ever moves the fire time earlier, so an alert inside the margin settles it
  // without working out the fire time; most occurrences of a long history end here.
  if (!(occurrence.alertAt > now + scheduleMarginMs)) return null;
  const fireAt = effectiveAlertAt(task, occurrence, now);
  // Written as a negated comparison so that an unreadable time (NaN) asks for nothing too.
  if (!(fireAt > now + scheduleMarginMs)) return null;
  return {
    id: requestIdOf(occurrence, fireAt),
    occId: occurrence.id,
    title: task.title,
    body,
    fireAt,
    timeSensitive: true,
    sound,
    actions: true,
  };
}

/** The first task with each id, as the lookups of the task core find it. */
export function tasksById(tasks: readonly Task[]): Map<string, Task> {
  // Filled from the end, so that the first task with an id is the one left standing, at one
  // map operation per task.
  const byId = new Map<string, Task>();
  for (let i = tasks.length - 1; i >= 0; i--) {
    const task = tasks[i] as Task;
    byId.set(task.id, task);
  }
  return byId;
}
