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
  /** The task map the task was found in (its generation) and the id it was found under. */
  tasksGeneration: number;
  taskId: string;
  task: Task;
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
// thousands of records per refresh; while the task map is the same, the task found last time
// spares the lookup too. Every input the request is made of is checked, so a record changed in
// place still gets a request of what it says now; the requests are frozen, so no caller can
// change one that a later plan hands out again; the weak keys let dropped records go.
const lastRequests = new WeakMap<Occurrence, RequestMemo>();

/** Stands for "found by the caller", never a task map's generation. */
const noGeneration = -1;

function reminderOf(
  task: Task,
  occurrence: Occurrence,
  memo: RequestMemo | undefined,
  tasksGeneration: number,
  now: number,
  body: string,
  sound: string | null,
): NotifRequest | null {
  // Date-only items are reminded only by their day's digest.
  if (!isActiveOccurrence(occurrence) || task.deletedAt !== null || occurrence.dateOnly) return null;
  // A lead only ever moves the fire time earlier, so an alert inside the margin settles it
  // without working out the fire time; most occurrences of a long history end here.
  if (!(occurrence.alertAt > now + scheduleMarginMs)) return null;
  const fireAt = effectiveAlertAt(task, occurrence, now);
  // Written as a negated comparison so that an unreadable time (NaN) asks for nothing too.
  if (!(fireAt > now + scheduleMarginMs)) return null;
  const sameRing = memo !== undefined && memo.fireAt === fireAt && memo.occId === occurrence.id;
  if (sameRing && memo.title === task.title && memo.body === body && memo.sound === sound) {
    if (tasksGeneration !== noGeneration && (memo.tasksGeneration !== tasksGeneration || memo.taskId !== occurrence.taskId)) {
      memo.tasksGeneration = tasksGeneration;
      memo.taskId = occurrence.taskId;
      memo.task = task;
    }
    return memo.request;
  }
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
  lastRequests.set(occurrence, {
    tasksGeneration,
    taskId: occurrence.taskId,
    task,
    occId: occurrence.id,
    fireAt,
    title: task.title,
    body,
    sound,
    request,
  });
  return request;
}

/**
 * `requestFor` with the texts of the request already settled, so that a reconcile over every
 * occurrence looks them up once. The request may be the one an earlier call handed out.
 */
export function reminderRequest(task: Task, occurrence: Occurrence, now: number, body: string, sound: string | null): NotifRequest | null {
  return reminderOf(task, occurrence, lastRequests.get(occurrence), noGeneration, now, body, sound);
}

/** `reminderRequest` of the occurrence's task in the reconcile's task map. */
export function indexedReminderRequest(occurrence: Occurrence, tasks: TaskIndex, now: number, body: string, sound: string | null): NotifRequest | null {
  const memo = lastRequests.get(occurrence);
  const known = memo !== undefined && memo.tasksGeneration === tasks.generation && memo.taskId === occurrence.taskId;
  const task = known ? memo.task : tasks.byId.get(occurrence.taskId);
  return task === undefined ? null : reminderOf(task, occurrence, memo, tasks.generation, now, body, sound);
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

export interface TaskIndex {
  byId: ReadonlyMap<string, Task>;
  /** A new number whenever the map is built afresh. */
  generation: number;
}

interface TaskIndexMemo extends TaskIndex {
  tasks: readonly Task[];
  ids: readonly string[];
}

let lastTaskIndex: TaskIndexMemo | null = null;
let tasksGenerations = 0;

/**
 * `tasksById` for the reconcile. Filling a map of every task costs a hash insertion per task
 * at every refresh, while checking that the list still holds the same tasks under the same ids
 * in the same order is a plain walk; while it does, the map of the last call is the answer.
 * Callers only read it.
 */
export function taskIndex(tasks: readonly Task[]): TaskIndex {
  const last = lastTaskIndex;
  if (last !== null && sameTasks(last, tasks)) return last;
  tasksGenerations += 1;
  lastTaskIndex = { byId: tasksById(tasks), generation: tasksGenerations, tasks: tasks.slice(), ids: tasks.map((task) => task.id) };
  return lastTaskIndex;
}

function sameTasks(index: TaskIndexMemo, tasks: readonly Task[]): boolean {
  if (index.tasks.length !== tasks.length) return false;
  for (let i = 0; i < tasks.length; i++) {
    const task = tasks[i] as Task;
    if (task !== index.tasks[i] || task.id !== index.ids[i]) return false;
  }
  return true;
}
