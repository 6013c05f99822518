// Deleting one occurrence hides its whole task: the task gets its deletion time, the occurrence
// is archived, and every notification of the task is withdrawn. The records stay in the data.

import { findOccurrence, replaceOccurrence, replaceTask, type AppState } from "../model";
import { updateOccurrence } from "./occurrence";
import { reconcileDigest } from "./reconcile";
import { resultOf, unchanged, type ActionContext, type ActionResult } from "./types";

export async function deleteOccurrence(state: AppState, occurrenceId: string, ctx: ActionContext): Promise<ActionResult> {
  const { now, notifier } = ctx;
  const occurrence = findOccurrence(state, occurrenceId);
  if (occurrence === undefined || !Number.isFinite(now)) return unchanged(state);
  await notifier.cancelOcc(state.occurrences.filter((o) => o.taskId === occurrence.taskId).map((o) => o.id));
  let next = replaceOccurrence(state, updateOccurrence(occurrence, { state: "archived" }));
  const task = state.tasks.find((t) => t.id === occurrence.taskId);
  // A task deleted earlier keeps its first deletion time.
  if (task !== undefined && task.deletedAt === null) next = replaceTask(next, { ...task, deletedAt: now });
  const warnings = occurrence.dateOnly ? await reconcileDigest(next, ctx) : [];
  return resultOf(state, next, warnings);
}
