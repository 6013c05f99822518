// Completing an occurrence; a repeating series moves on to its next instance.

import { findOccurrence, findTask, replaceOccurrence, type AppState } from "../model";
import { spawnNextOccurrence } from "./lifecycle";
import { updateOccurrence } from "./occurrence";
import { reconcileDigest, scheduleOccurrence } from "./reconcile";
import { resultOf, unchanged, type ActionContext, type ActionResult } from "./types";

const completable = new Set(["scheduled", "snoozed", "noted", "missed"]);

/**
 * A vanished or already finished occurrence is left alone without failing: a notification
 * action or a sync may have changed it meanwhile.
 */
export async function completeOccurrence(state: AppState, occurrenceId: string, ctx: ActionContext): Promise<ActionResult> {
  const { now, notifier } = ctx;
  const occurrence = findOccurrence(state, occurrenceId);
  if (occurrence === undefined || !completable.has(occurrence.state) || !Number.isFinite(now)) return unchanged(state);
  await notifier.cancelOcc([occurrenceId]);
  let next = replaceOccurrence(state, updateOccurrence(occurrence, { state: "completed", completedAt: now }));
  const warnings: string[] = [];
  const task = findTask(next, occurrence.taskId);
  if (task !== undefined && task.recurrence !== null && task.deletedAt === null) {
    const spawned = spawnNextOccurrence(next, task, now);
    next = spawned.state;
    if (spawned.created !== null) warnings.push(...(await scheduleOccurrence(next, task, spawned.created, ctx)));
  }
  if (occurrence.dateOnly) warnings.push(...(await reconcileDigest(next, ctx)));
  return resultOf(state, next, warnings);
}
