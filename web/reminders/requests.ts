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
  /** The task map's stamp when the task was found in it, and the id it was found under. */
  tasksStamp: number;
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
// thousands of records per refresh; while no change of the task list touched its id, the task
// found last time spares the lookup too. Every input the request is made of is checked, so a record changed in
// place still gets a request of what it says now; the requests are frozen, so no caller can
// change one that a later plan hands out again; the weak keys let dropped records go.
const lastRequests = new WeakMap<Occurrence, RequestMemo>();

// The reconcile walks the history in order, and a refresh mostly hands over the same records
// at the same places: the memo of the record last seen at a place is read from a plain array
// instead of hashing the record into the weak map. Any memo checks everything it was made of,
// so an older memo of the same record is still sound. The arrays hold the last record seen
// at each place, and are cut to the length of the history at every plan.
const placedOccurrences: (Occurrence | null)[] = [];
const placedMemos: (RequestMemo | null)[] = [];

function place(at: number, occurrence: Occurrence, memo: RequestMemo): void {
  // Places without a memo hold null, so that the arrays never have holes.
  while (placedOccurrences.length < at) {
    placedOccurrences.push(null);
    placedMemos.push(null);
  }
  placedOccurrences[at] = occurrence;
  placedMemos[at] = memo;
}

/** Stands for "found by the caller", never a task map's stamp. */
const noStamp = -1;

function reminderOf(
  task: Task,
  occurrence: Occurrence,
  at: number,
  memo: RequestMemo | undefined,
  foundAt: number,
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
    if (foundAt !== noStamp && (memo.tasksStamp !== foundAt || memo.taskId !== occurrence.taskId)) {
      memo.tasksStamp = foundAt;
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
  const made: RequestMemo = {
    tasksStamp: foundAt,
    taskId: occurrence.taskId,
    task,
    occId: occurrence.id,
    fireAt,
    title: task.title,
    body,
    sound,
    request,
  };
  lastRequests.set(occurrence, made);
  if (at >= 0) place(at, occurrence, made);
  return request;
}

/**
 * `requestFor` with the texts of the request already settled, so that a reconcile over every
 * occurrence looks them up once. The request may be the one an earlier call handed out.
 */
export function reminderRequest(task: Task, occurrence: Occurrence, now: number, body: string, sound: string | null): NotifRequest | null {
  return reminderOf(task, occurrence, -1, lastRequests.get(occurrence), noStamp, now, body, sound);
}

/** Lets go of the records remembered at places past the end of the history walked. */
export function forgetPlacesFrom(length: number): void {
  if (placedOccurrences.length <= length) return;
  placedOccurrences.length = length;
  placedMemos.length = length;
}

/**
 * `reminderRequest` of the occurrence's task in the reconcile's task map; `at` is the
 * occurrence's place in the history.
 */
export function indexedReminderRequest(occurrence: Occurrence, at: number, tasks: TaskIndex, now: number, body: string, sound: string | null): NotifRequest | null {
  const placed = placedOccurrences[at] === occurrence;
  const memo = placed ? (placedMemos[at] ?? undefined) : lastRequests.get(occurrence);
  if (!placed && memo !== undefined) place(at, occurrence, memo);
  const known = memo !== undefined && memo.taskId === occurrence.taskId && tasks.unchangedSince(memo.taskId, memo.tasksStamp);
  // A task still known needs no new stamp: the memo's stays good until its id is patched.
  const task = known ? memo.task : tasks.byId.get(occurrence.taskId);
  return task === undefined ? null : reminderOf(task, occurrence, at, memo, known ? memo.tasksStamp : tasks.stamp, now, body, sound);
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
  /** A new number whenever the map changes. */
  stamp: number;
  /** Whether the task the map gave for `id` when it was at `stamp` is still the one it gives. */
  unchangedSince(id: string, stamp: number): boolean;
}

/** After this many ids patched since the map was last built, it is built afresh. */
const patchedIdLimit = 1024;

let taskStamps = 0;

class TaskIndexMemo implements TaskIndex {
  readonly byId = new Map<string, Task>();
  stamp: number;
  /** The stamp of the last time the map was built afresh: anything found before it is void. */
  private builtAt: number;
  /** The stamp of the last patch of each id patched since the map was built. */
  private readonly patchedAt = new Map<string, number>();
  /** The list the map was made of as it was then (the caller's list may change in place). */
  private readonly tasks: Task[] = [];
  private readonly ids: string[] = [];
  /** No two tasks of the list share an id: the only case the map is patched in. */
  private unique = false;

  constructor(tasks: readonly Task[]) {
    this.stamp = this.builtAt = ++taskStamps;
    this.build(tasks);
  }

  unchangedSince(id: string, stamp: number): boolean {
    if (stamp < this.builtAt) return false;
    if (stamp === this.stamp || this.patchedAt.size === 0) return true;
    const patched = this.patchedAt.get(id);
    return patched === undefined || patched <= stamp;
  }

  /** Brings the map in line with the list as it is now. */
  update(tasks: readonly Task[]): void {
    const changed = this.changedPlaces(tasks);
    if (changed !== null && (changed.length === 0 || this.patch(tasks, changed))) return;
    this.stamp = this.builtAt = ++taskStamps;
    this.build(tasks);
  }

  private build(tasks: readonly Task[]): void {
    const { byId } = this;
    byId.clear();
    this.patchedAt.clear();
    this.tasks.length = 0;
    this.ids.length = 0;
    // Filled from the end, so that the first task with an id is the one left standing, at one
    // map operation per task.
    for (let i = tasks.length - 1; i >= 0; i--) {
      const task = tasks[i] as Task;
      byId.set(task.id, task);
    }
    for (const task of tasks) {
      this.tasks.push(task);
      this.ids.push(task.id);
    }
    this.unique = byId.size === tasks.length;
  }

  /**
   * The places whose task or id differ from the list the map was last brought in line with,
   * added places included; null when the map is better built afresh: the list got shorter
   * (every later place moved), or has more changes than patching them is worth (a reload hands
   * over every task new, and the walk stops at the first few).
   */
  private changedPlaces(tasks: readonly Task[]): number[] | null {
    const known = this.tasks;
    const ids = this.ids;
    if (tasks.length < known.length) return null;
    const limit = Math.min(Math.max(8, tasks.length / 4), patchedIdLimit - this.patchedAt.size);
    const changed: number[] = [];
    for (let i = 0; i < known.length; i++) {
      const task = tasks[i] as Task;
      if ((task !== known[i] || task.id !== ids[i]) && changed.push(i) > limit) return null;
    }
    for (let i = known.length; i < tasks.length; i++) if (changed.push(i) > limit) return null;
    return changed;
  }

  /**
   * Patching is only sound while every id maps to the one task that has it: then an id leaving
   * a place leaves the map, and an id arriving must not be in it already. A repeated id sends
   * the caller to build the map afresh.
   */
  private patch(tasks: readonly Task[], changed: readonly number[]): boolean {
    if (!this.unique) return false;
    const { byId, patchedAt } = this;
    const stamp = ++taskStamps;
    // All leaving ids go first, so that two tasks trading ids or places are no collision. An
    // id's task can only change by the id leaving the one place that holds it, so marking the
    // leaving ids voids everything found under an id that moved; an arriving id was not in the
    // map, so whatever was found under it was voided when it left or when the map was built.
    for (const i of changed) {
      if (i >= this.ids.length) continue;
      const id = this.ids[i] as string;
      byId.delete(id);
      patchedAt.set(id, stamp);
    }
    this.stamp = stamp;
    for (const i of changed) {
      const task = tasks[i] as Task;
      const id = task.id;
      if (byId.has(id)) return false;
      byId.set(id, task);
      this.tasks[i] = task;
      this.ids[i] = id;
    }
    return true;
  }
}

let lastTaskIndex: TaskIndexMemo | null = null;

/**
 * `tasksById` for the reconcile. Filling a map of every task costs a hash insertion per task
 * at every refresh, while checking that the list still holds the same tasks under the same ids
 * in the same order is a plain walk. After an edit the store hands over a new list in which a
 * few places hold new tasks: the map of the last call is patched at those places only, and
 * what was found in it stays good for every id no patch touched. Callers only read the map.
 */
export function taskIndex(tasks: readonly Task[]): TaskIndex {
  if (lastTaskIndex === null) lastTaskIndex = new TaskIndexMemo(tasks);
  else lastTaskIndex.update(tasks);
  return lastTaskIndex;
}
