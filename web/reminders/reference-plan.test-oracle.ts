// The reminder planning as it stood before the reconcile was made faster, kept word for word
// (apart from names) as the reference the property test compares the faster planning with.
// Only the tests import it.

import { dateOnlyAlertAt, type AppState, type Occurrence, type Task } from "../core/model";
import { effectiveAlertAt, isActiveOccurrence } from "./alerts";
import { digestContent, digestDayLimit } from "./digest";
import { dayDigestId, digestNotifId, isOwnNotifId, notifIdFireAt, notifRequestId } from "./ids";
import { scheduleMarginMs } from "./requests";
import { notifSound, soundSetting } from "./sounds";
import { reminderTexts } from "./texts";
import type { DigestDay, NotifRequest, RequestDiff } from "./types";

function referenceReminderRequest(task: Task, occurrence: Occurrence, now: number, body: string, sound: string | null): NotifRequest | null {
  if (!isActiveOccurrence(occurrence) || task.deletedAt !== null || occurrence.dateOnly) return null;
  if (!(occurrence.alertAt > now + scheduleMarginMs)) return null;
  const fireAt = effectiveAlertAt(task, occurrence, now);
  if (!(fireAt > now + scheduleMarginMs)) return null;
  return {
    id: notifRequestId(occurrence.id, fireAt, 0),
    occId: occurrence.id,
    title: task.title,
    body,
    fireAt,
    timeSensitive: true,
    sound,
    actions: true,
  };
}

function referenceTasksById(tasks: readonly Task[]): Map<string, Task> {
  const byId = new Map<string, Task>();
  for (const task of tasks) {
    if (!byId.has(task.id)) byId.set(task.id, task);
  }
  return byId;
}

function byCreation(a: Task, b: Task): number {
  if (a.createdAt !== b.createdAt) return a.createdAt - b.createdAt;
  return a.id < b.id ? -1 : a.id > b.id ? 1 : 0;
}

export function referenceDigestDays(occurrences: readonly Occurrence[], tasks: readonly Task[], now: number): DigestDay[] {
  const byId = referenceTasksById(tasks);
  const groups = new Map<number, Task[]>();
  for (const occurrence of occurrences) {
    if (!occurrence.dateOnly || occurrence.state !== "scheduled") continue;
    const task = byId.get(occurrence.taskId);
    if (task === undefined) continue;
    const at = dateOnlyAlertAt(occurrence.alertAt);
    if (!(at > now)) continue;
    const group = groups.get(at);
    if (group === undefined) groups.set(at, [task]);
    else group.push(task);
  }
  const days = [...groups.keys()].sort((a, b) => a - b).slice(0, digestDayLimit);
  return days.map((at) => {
    const titles = (groups.get(at) as Task[]).sort(byCreation).map((task) => task.title);
    const content = digestContent(titles);
    return { at, title: content.title, body: content.body };
  });
}

export function referenceDigestRequests(state: AppState, now: number, soundId: string = soundSetting(state)): NotifRequest[] {
  const live = state.tasks.filter((task) => task.deletedAt === null);
  const sound = notifSound(soundId);
  return referenceDigestDays(state.occurrences, live, now)
    .filter((day) => day.at > now + scheduleMarginMs)
    .map((day) => ({
      id: digestNotifId(day.at, day.title, day.body),
      occId: dayDigestId,
      title: day.title,
      body: day.body,
      fireAt: day.at,
      timeSensitive: true,
      sound,
      actions: false,
    }));
}

export function referenceDesiredRequests(state: AppState, now: number): NotifRequest[] {
  const sound = soundSetting(state);
  const fileName = notifSound(sound);
  const body = reminderTexts().due;
  const byId = referenceTasksById(state.tasks);
  const out: NotifRequest[] = [];
  for (const occurrence of state.occurrences) {
    const task = byId.get(occurrence.taskId);
    if (task === undefined) continue;
    const request = referenceReminderRequest(task, occurrence, now, body, fileName);
    if (request !== null) out.push(request);
  }
  for (const request of referenceDigestRequests(state, now, sound)) out.push(request);
  return out;
}

function isAboutToFire(id: string, now: number): boolean {
  const fireAt = notifIdFireAt(id);
  return fireAt !== null && fireAt >= now && fireAt <= now + scheduleMarginMs;
}

export function referenceDiffRequests(desired: readonly NotifRequest[], pendingIds: readonly string[], now: number): RequestDiff {
  const pending = new Set(pendingIds);
  const wanted = new Set<string>();
  const add: NotifRequest[] = [];
  for (const request of desired) {
    wanted.add(request.id);
    if (!pending.has(request.id)) add.push(request);
  }
  const remove = pendingIds.filter((id) => isOwnNotifId(id) && !wanted.has(id) && !isAboutToFire(id, now));
  return { add, remove };
}
