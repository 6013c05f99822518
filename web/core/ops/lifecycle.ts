// What time does to occurrences: an active occurrence expires ten minutes after its alert (a
// date-only one when its day is over), and a repeating task gets its next occurrence when none
// of its occurrences is active any more.

import { isDayOver } from "../days";
import { nextOccurrenceId, type AppState, type Occurrence, type Task } from "../model";
import { isDateOnlyRule, nextFireTime } from "../rules";
import { dayDigestId, initialWaveAlarmIds, isActiveOccurrence } from "../../reminders";
import { seriesAnchor, seriesTimeOfDay } from "./series";
import { updateOccurrence } from "./occurrence";

export const expiryGraceMs = 600_000;

/**
 * How many further slots `nextOccurrenceSlot` tries when the id of a slot is already taken. A
 * full edit keeps an occurrence's id but moves it, so the id of a slot can be held by an
 * occurrence planned elsewhere; the series moves on instead of stopping for good.
 */
export const maxTakenSlots = 64;

export interface OccurrenceSlot {
  id: string;
  plannedAt: number;
}

export function isExpired(o: Occurrence, now: number): boolean {
  return o.dateOnly ? isDayOver(o.alertAt, now) : now > o.alertAt + expiryGraceMs;
}

function repeatsAlive(task: Task | undefined): task is Task {
  return task !== undefined && task.recurrence !== null && task.deletedAt === null;
}

/**
 * The next occurrence a repeating task needs: after `base` and after every instance the task
 * ever had, at the series' own time of day; nothing while one of its occurrences is active or
 * once the rule has no further instance.
 */
export function nextOccurrenceSlot(
  task: Task,
  taskOccurrences: readonly Occurrence[],
  base: number,
  exists: (id: string) => boolean,
): OccurrenceSlot | null {
  const rule = task.recurrence;
  if (rule === null || taskOccurrences.some(isActiveOccurrence)) return null;
  let from = base;
  for (const o of taskOccurrences) if (o.plannedAt > from) from = o.plannedAt;
  if (!Number.isFinite(from) || !Number.isFinite(task.plannedAt)) return null;
  const timeOfDay = seriesTimeOfDay(task);
  const anchor = seriesAnchor(task.plannedAt, timeOfDay);
  for (let tries = 0; tries <= maxTakenSlots; tries++) {
    const t = nextFireTime(rule, from, timeOfDay, anchor);
    if (t === null || !Number.isFinite(t) || t <= from) return null;
    const id = nextOccurrenceId(task.id, t);
    if (!exists(id)) return { id, plannedAt: t };
    from = t;
  }
  return null;
}

export interface Spawned {
  state: AppState;
  created: Occurrence | null;
}

/** The next occurrence of the task as a record, its id added to `ids`; null when none is due. */
function nextOccurrenceOf(task: Task, taskOccurrences: readonly Occurrence[], now: number, ids: Set<string>): Occurrence | null {
  const slot = nextOccurrenceSlot(task, taskOccurrences, now, (id) => ids.has(id));
  if (slot === null) return null;
  // Only a date-only custom rule makes date-only instances; they are reminded by the digest.
  const dateOnly = isDateOnlyRule(task.recurrence);
  const planned = { id: slot.id, alertAt: slot.plannedAt, plannedAt: slot.plannedAt, state: "scheduled" as const, dateOnly };
  ids.add(slot.id);
  return {
    id: slot.id,
    taskId: task.id,
    plannedAt: slot.plannedAt,
    alertAt: slot.plannedAt,
    state: "scheduled",
    waveAlarmIds: dateOnly ? [dayDigestId] : initialWaveAlarmIds(task, planned, now),
    snoozeCount: 0,
    completedAt: null,
    dateOnly,
  };
}

/** The state with the task's next occurrence appended, or the unchanged state. */
export function spawnNextOccurrence(state: AppState, task: Task, now: number): Spawned {
  const ids = new Set(state.occurrences.map((o) => o.id));
  const own = state.occurrences.filter((o) => o.taskId === task.id);
  const created = nextOccurrenceOf(task, own, now, ids);
  if (created === null) return { state, created: null };
  return { state: { ...state, occurrences: [...state.occurrences, created] }, created };
}

/**
 * Expiries and missing next occurrences. A state with nothing expired and nothing missing is
 * answered as it was given, so a refresh with nothing due changes nothing.
 */
export function rollOver(state: AppState, now: number): AppState {
  if (!Number.isFinite(now)) return state;
  const tasks = new Map<string, Task>();
  for (const t of state.tasks) if (!tasks.has(t.id)) tasks.set(t.id, t);

  // Expiries first; the series that lost their active occurrence are remembered in order.
  let occurrences: Occurrence[] | null = null;
  const expiredSeries: Task[] = [];
  for (let i = 0; i < state.occurrences.length; i++) {
    const o = state.occurrences[i] as Occurrence;
    if (!isActiveOccurrence(o) || !isExpired(o, now)) continue;
    const task = tasks.get(o.taskId);
    const repeats = repeatsAlive(task);
    occurrences ??= state.occurrences.slice();
    occurrences[i] = updateOccurrence(o, { state: repeats ? "skipped" : "missed" });
    if (repeats) expiredSeries.push(task);
  }
  const current: Occurrence[] = occurrences ?? state.occurrences;

  // Only series with an occurrence but none active need a next one; the common refresh finds
  // none and stops after one walk.
  const hasActive = new Set<string>();
  const hasAny = new Set<string>();
  for (const o of current) {
    hasAny.add(o.taskId);
    if (isActiveOccurrence(o)) hasActive.add(o.taskId);
  }
  const due: Task[] = [];
  const dueIds = new Set<string>();
  const consider = (task: Task): void => {
    if (dueIds.has(task.id) || hasActive.has(task.id) || !hasAny.has(task.id)) return;
    dueIds.add(task.id);
    due.push(task);
  };
  for (const task of expiredSeries) consider(task);
  // Series that have no active occurrence for another reason (a sync or an import delivered
  // only finished instances) get theirs too.
  for (const task of tasks.values()) if (repeatsAlive(task)) consider(task);

  const added: Occurrence[] = [];
  if (due.length > 0) {
    const byTask = new Map<string, Occurrence[]>();
    for (const o of current) {
      if (!dueIds.has(o.taskId)) continue;
      const list = byTask.get(o.taskId);
      if (list === undefined) byTask.set(o.taskId, [o]);
      else list.push(o);
    }
    const ids = new Set(current.map((o) => o.id));
    for (const task of due) {
      const created = nextOccurrenceOf(task, byTask.get(task.id) ?? [], now, ids);
      if (created !== null) added.push(created);
    }
  }
  if (occurrences === null && added.length === 0) return state;
  return { ...state, occurrences: added.length === 0 ? current : [...current, ...added] };
}
