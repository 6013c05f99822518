// Editing a task through one of its occurrences: the full edit re-plans the occurrence from the
// editor's `TaskEdit`; the content edit changes only the title, the list and the place.

import { dateOnlyAlertAt, isDayOver } from "../days";
import {
  findOccurrence,
  findTask,
  normalizeDurationMin,
  normalizeLeadMin,
  normalizePlace,
  replaceOccurrence,
  replaceTask,
  type AppState,
  type Occurrence,
  type Task,
} from "../model";
import { assignList } from "../lists";
import { isDateOnlyRule, nextFireTime, reanchorCustomRule, type RecurrenceRule, type TimeOfDay } from "../rules";
import type { TaskEdit } from "../edit";
import { initialWaveAlarmIds, isActiveOccurrence, requestFor, soundSetting } from "../../reminders";
import { updateOccurrence } from "./occurrence";
import { reconcileDigest, scheduleOccurrence } from "./reconcile";
import { producesInstant, sameRule, seriesTimeOfDay, timeOfDayOf } from "./series";
import { refuse, resultOf, TaskOpError, type ActionContext, type ActionResult } from "./types";

export type { TaskEdit };

const nineAm: TimeOfDay = { hour: 9, minute: 0 };

/**
 * The time of day of an edited series. The editor shows an instance's wall-clock time, which
 * for a series at 24:00 or later, or on a day the clock skipped, is not the series' own; when
 * the rule stays and the edit keeps such an instance, the series keeps its own time of day.
 */
function editedTimeOfDay(task: Task, rule: RecurrenceRule, at: number): TimeOfDay {
  if (sameRule(rule, task.recurrence)) {
    const own = seriesTimeOfDay(task);
    if (producesInstant(own, at, rule)) return own;
  }
  return timeOfDayOf(at);
}

function refusesState(o: Occurrence): boolean {
  return o.state === "skipped" || o.state === "archived";
}

/** Looks up what an edit works on; a deleted task counts as missing (the screens no longer show it). */
function editTarget(state: AppState, occurrenceId: string): { occurrence: Occurrence; task: Task } {
  const occurrence = findOccurrence(state, occurrenceId);
  if (occurrence === undefined) throw refuse("taskMissing");
  if (refusesState(occurrence)) throw refuse("stateChanged");
  const task = findTask(state, occurrence.taskId);
  if (task === undefined || task.deletedAt !== null) throw refuse("taskMissing");
  return { occurrence, task };
}

function withList(state: AppState, taskId: string, list: string | null, now: number): AppState {
  const filed = assignList(state, taskId, list, now);
  if (!filed.ok) throw new TaskOpError("list", filed.error);
  return filed.state;
}

export async function editTask(state: AppState, occurrenceId: string, edit: TaskEdit, ctx: ActionContext): Promise<ActionResult> {
  const { now, notifier } = ctx;
  const { occurrence, task } = editTarget(state, occurrenceId);
  const title = edit.title.trim();
  if (title === "") throw refuse("emptyTitle");
  if (!Number.isFinite(now) || (edit.fireAt !== null && !Number.isFinite(edit.fireAt))) throw refuse("timePassed");

  const rule = edit.recurrence;
  const isNote = rule === null && edit.fireAt === null;
  const dateOnly = (edit.dateOnly && rule === null && edit.fireAt !== null) || isDateOnlyRule(rule);
  let fire: number;
  let series: number | null = null;
  if (rule !== null) {
    const timeOfDay = dateOnly ? nineAm : editedTimeOfDay(task, rule, edit.fireAt ?? task.plannedAt);
    if (rule.freq === "custom") {
      const reanchored = reanchorCustomRule(rule, task.recurrence, task.plannedAt, now, timeOfDay);
      if (reanchored === null) throw refuse("repeatEnded");
      fire = reanchored.fireAt;
      series = reanchored.seriesAt;
    } else {
      // No anchor: an every-n-days rule counts from today. A rule that can never fire has ended.
      const next = nextFireTime(rule, now, timeOfDay);
      if (next === null) throw refuse("repeatEnded");
      fire = next;
    }
  } else if (isNote) fire = now;
  else fire = dateOnly ? dateOnlyAlertAt(edit.fireAt as number) : (edit.fireAt as number);
  if (!isNote && (!Number.isFinite(fire) || (dateOnly ? isDayOver(fire, now) : fire <= now))) throw refuse("timePassed");

  // A task keeps one active instance. Bringing back a finished instance (completed or missed)
  // takes back the instance that followed it: with the rule before the edit that is the one its
  // completion or roll-over spawned, and it stays that instance even after an edit made it a
  // one-off, so the rule before this edit cannot decide it.
  const spawned = !isActiveOccurrence(occurrence)
    ? state.occurrences.filter((o) => o.taskId === task.id && o.id !== occurrence.id && isActiveOccurrence(o)).map((o) => o.id)
    : [];

  const plain = isNote || dateOnly;
  const edited: Task = {
    ...task,
    title,
    plannedAt: series ?? fire,
    recurrence: rule,
    alertMode: dateOnly ? "gentle" : edit.alertMode === "strong" ? "strong" : "gentle",
    durationMin: plain ? null : edit.durationMin === undefined ? task.durationMin : normalizeDurationMin(edit.durationMin),
    leadMin: plain ? 0 : normalizeLeadMin(edit.leadMin === undefined ? task.leadMin : edit.leadMin),
    place: normalizePlace(edit.place === undefined ? task.place : edit.place),
  };
  const newState = isNote ? "noted" : "scheduled";
  const replanned = updateOccurrence(occurrence, {
    plannedAt: fire,
    alertAt: fire,
    state: newState,
    waveAlarmIds: isNote ? [] : initialWaveAlarmIds(edited, { id: occurrence.id, alertAt: fire, plannedAt: fire, state: newState, dateOnly }, now),
    snoozeCount: 0,
    completedAt: null,
    dateOnly,
  });
  let next = replaceOccurrence(replaceTask(state, edited), replanned);
  if (spawned.length > 0) {
    const drop = new Set(spawned);
    next = { ...next, occurrences: next.occurrences.filter((o) => !drop.has(o.id)) };
  }
  if (edit.list !== undefined) next = withList(next, task.id, edit.list, now);
  const finalTask = findTask(next, task.id) as Task;

  // Every check is done; from here on the notification centre is changed.
  if (spawned.length > 0) await notifier.cancelOcc(spawned);
  await notifier.cancelOcc([occurrence.id]);
  const warnings = await scheduleOccurrence(next, finalTask, replanned, ctx);
  if (dateOnly || occurrence.dateOnly || spawned.length > 0) warnings.push(...(await reconcileDigest(next, ctx)));
  return resultOf(state, next, warnings);
}

/**
 * Title, list and place only; nothing is re-planned. The notification text holds the title,
 * so a new title reaches the task's other instances still to ring (a content edit of a finished
 * instance leaves the next one of the series ringing under the old title otherwise): they are
 * withdrawn and scheduled again, and the day digest is brought in line.
 */
export async function editTaskContent(
  state: AppState,
  occurrenceId: string,
  title: string,
  list: string | null,
  ctx: ActionContext,
  place?: string | null,
): Promise<ActionResult> {
  const { now, notifier } = ctx;
  const { occurrence, task } = editTarget(state, occurrenceId);
  const trimmed = title.trim();
  if (trimmed === "") throw refuse("emptyTitle");
  const newPlace = place === undefined ? task.place : normalizePlace(place);
  const retitled = trimmed !== task.title;
  let next = state;
  if (retitled || newPlace !== task.place) next = replaceTask(next, { ...task, title: trimmed, place: newPlace });
  next = withList(next, task.id, list, now);
  if (!retitled) return resultOf(state, next, []);

  const finalTask = findTask(next, task.id) as Task;
  const sound = soundSetting(next);
  const ringing = next.occurrences.filter((o) => o.taskId === task.id && requestFor(finalTask, o, now, sound).length > 0);
  const warnings: string[] = [];
  if (ringing.length > 0) {
    await notifier.cancelOcc(ringing.map((o) => o.id));
    for (const o of ringing) warnings.push(...(await scheduleOccurrence(next, finalTask, o, ctx)));
  }
  const touchesDigest = occurrence.dateOnly || next.occurrences.some((o) => o.taskId === task.id && o.dateOnly && isActiveOccurrence(o));
  if (touchesDigest) warnings.push(...(await reconcileDigest(next, ctx)));
  return resultOf(state, next, warnings);
}
