// Snoozing moves an occurrence's alert; its planned time stays.

import { findOccurrence, findTask, replaceOccurrence, type AppState } from "../model";
import { initialWaveAlarmIds } from "../../reminders";
import { updateOccurrence } from "./occurrence";
import { reconcileDigest, scheduleOccurrence } from "./reconcile";
import { resultOf, unchanged, type ActionContext, type ActionResult } from "./types";

const snoozable = new Set(["scheduled", "snoozed", "missed"]);

/** Longer than any date can hold; a snooze of more minutes is no snooze. */
const maxSnoozeMinutes = 1e11;

/**
 * Nothing happens for a vanished occurrence, one that cannot be snoozed, one whose task is
 * gone or deleted (it would ring for a task the user removed), or an amount of minutes that is
 * not a positive number.
 */
export async function snoozeOccurrence(state: AppState, occurrenceId: string, minutes: number, ctx: ActionContext): Promise<ActionResult> {
  const { now, notifier } = ctx;
  const occurrence = findOccurrence(state, occurrenceId);
  if (occurrence === undefined || !snoozable.has(occurrence.state)) return unchanged(state);
  const task = findTask(state, occurrence.taskId);
  if (task === undefined || task.deletedAt !== null) return unchanged(state);
  if (!Number.isFinite(now) || !Number.isFinite(minutes) || minutes <= 0 || minutes > maxSnoozeMinutes) return unchanged(state);
  const alertAt = now + Math.round(minutes * 60_000);
  await notifier.cancelOcc([occurrenceId]);
  // A snoozed instance has no lead time and is always timed, even when it was date-only.
  const planned = { id: occurrence.id, alertAt, plannedAt: occurrence.plannedAt, state: "snoozed" as const, dateOnly: false };
  const snoozed = updateOccurrence(occurrence, {
    alertAt,
    state: "snoozed",
    waveAlarmIds: initialWaveAlarmIds(task, planned, now),
    snoozeCount: occurrence.snoozeCount + 1,
    dateOnly: false,
  });
  const next = replaceOccurrence(state, snoozed);
  const warnings = await scheduleOccurrence(next, task, snoozed, ctx);
  if (occurrence.dateOnly) warnings.push(...(await reconcileDigest(next, ctx)));
  return resultOf(state, next, warnings);
}
