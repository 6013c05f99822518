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

interface RequestMemo {
  occId: string;
  fireAt: number;
  title: string;
  body: string;
  sound: string | null;
  request: NotifRequest;
}

// The reconcile runs every 30 seconds over a state whose occurrence records mostly stay the same
// objects and mostly want the same request as last time. Handing back that same request spares
// building its id (and hashing it again for the lookup in the pending set) and allocating
// thousands of records per refresh. Every input the request is made of is checked, so a record
// changed in place still gets a request of what it says now; the requests are frozen, so no
// caller can change one that a later plan hands out again; the weak keys let dropped records go.
const lastRequests = new WeakMap<Occurrence, RequestMemo>();

function plannedRequest(task: Task, occurrence: Occurrence, fireAt: number, body: string, sound: string | null): NotifRequest {
  const memo = lastRequests.get(occurrence);
  const sameRing = memo !== undefined && memo.fireAt === fireAt && memo.occId === occurrence.id;
  if (sameRing && memo.title === task.title && memo.body === body && memo.sound === sound) return memo.request;
  // The id says only which occurrence rings when, so a new title or sound keeps it.
  const id = sameRing ? memo.request.id : notifRequestId(occurrence.id, fireAt, 0);
  const request: NotifRequest = Object.freeze({
    id,
    occId: occurrence.id,
    title: task.title,
    body,
    fireAt,
    timeSensitive: true,
    sound,
    actions: true,
  });
  lastRequests.set(occurrence, { occId: occurrence.id, fireAt, title: task.title, body, sound, request });
  return request;
}

/**
 * `requestFor` with the texts of the request already settled, so that a reconcile over every
 * occurrence looks them up once. The request may be the one an earlier call handed out.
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
  return plannedRequest(task, occurrence, fireAt, body, sound);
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

interface TaskIndex {
  tasks: readonly Task[];
  ids: readonly string[];
  byId: ReadonlyMap<string, Task>;
}

let lastTaskIndex: TaskIndex | null = null;

/**
 * `tasksById` for the reconcile. Filling a map of every task costs a hash insertion per task
 * at every refresh, while checking that the list still holds the same tasks under the same ids
 * in the same order is a plain walk; while it does, the map of the last call is the answer.
 * Callers only read it.
 */
export function taskIndex(tasks: readonly Task[]): ReadonlyMap<string, Task> {
  const last = lastTaskIndex;
  if (last !== null && sameTasks(last, tasks)) return last.byId;
  const byId = tasksById(tasks);
  lastTaskIndex = { tasks: tasks.slice(), ids: tasks.map((task) => task.id), byId };
  return byId;
}

function sameTasks(index: TaskIndex, tasks: readonly Task[]): boolean {
  if (index.tasks.length !== tasks.length) return false;
  for (let i = 0; i < tasks.length; i++) {
    const task = tasks[i] as Task;
    if (task !== index.tasks[i] || task.id !== index.ids[i]) return false;
  }
  return true;
}
