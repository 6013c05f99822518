// Date-only items are not reminded one by one: each day that has some gets one morning
// notification listing them.

import { dateOnlyAlertAt, type AppState, type Occurrence, type Task } from "../core/model";
import { dayDigestId, digestNotifId } from "./ids";
import { notifSound, soundSetting } from "./sounds";
import { digestTexts } from "./texts";
import type { DigestContent, DigestDay, NotifRequest } from "./types";
import { scheduleMarginMs, taskIndex, tasksById } from "./requests";

/** At most this many days get a digest, the earliest first. */
export const digestDayLimit = 7;

/** At most this many titles are written out in a digest body. */
export const digestTitleLimit = 3;

function byCreation(a: Task, b: Task): number {
  if (a.createdAt !== b.createdAt) return a.createdAt - b.createdAt;
  // Plain code-unit order, the same on every device whatever its locale.
  return a.id < b.id ? -1 : a.id > b.id ? 1 : 0;
}

export function digestContent(titles: readonly string[]): DigestContent {
  const texts = digestTexts();
  const n = titles.length;
  let body = titles.slice(0, digestTitleLimit).join(texts.sep);
  if (n > digestTitleLimit) body += texts.more(n);
  return { title: texts.title(n), body };
}

/** `tasks` are the tasks that may appear; occurrences of any other task are left out. */
export function digestDays(occurrences: readonly Occurrence[], tasks: readonly Task[], now: number): DigestDay[] {
  const byId = tasksById(tasks);
  return groupDays(occurrences, (id) => byId.get(id), now);
}

function groupDays(occurrences: readonly Occurrence[], taskOf: (id: string) => Task | undefined, now: number): DigestDay[] {
  const groups = new Map<number, Task[]>();
  // Date-only items of a day mostly share one alert time, and working out its morning goes
  // through the calendar of the time zone: once per distinct time is enough.
  const mornings = new Map<number, number>();
  for (const occurrence of occurrences) {
    // A snooze clears the date-only flag, so only scheduled instances can be here.
    if (!occurrence.dateOnly || occurrence.state !== "scheduled") continue;
    const task = taskOf(occurrence.taskId);
    if (task === undefined) continue;
    let at = mornings.get(occurrence.alertAt);
    if (at === undefined) {
      at = dateOnlyAlertAt(occurrence.alertAt);
      mornings.set(occurrence.alertAt, at);
    }
    // Today's digest is not planned once its 09:00 has passed.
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

export function digestRequests(state: AppState, now: number, soundId: string = soundSetting(state)): NotifRequest[] {
  return digestRequestsOf(state, now, soundId, taskIndex(state.tasks).byId);
}

/**
 * `digestRequests` reusing the reconcile's map of every task by id. A digest lists the first
 * live task with each id; while no two tasks share an id that is the mapped task when it is
 * live, so the map of live tasks need not be built again. `occurrences` may leave out any
 * occurrence that is not a scheduled date-only one.
 */
export function digestRequestsOf(
  state: AppState,
  now: number,
  soundId: string,
  allById: ReadonlyMap<string, Task>,
  occurrences: readonly Occurrence[] = state.occurrences,
): NotifRequest[] {
  let taskOf: (id: string) => Task | undefined;
  if (allById.size === state.tasks.length) {
    taskOf = (id) => {
      const task = allById.get(id);
      return task !== undefined && task.deletedAt === null ? task : undefined;
    };
  } else {
    const liveById = tasksById(state.tasks.filter((task) => task.deletedAt === null));
    taskOf = (id) => liveById.get(id);
  }
  const sound = notifSound(soundId);
  // The seven-day limit is applied first: a day dropped here for being too close to now is
  // not replaced by the eighth.
  return groupDays(occurrences, taskOf, now)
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
