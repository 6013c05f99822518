// Keeping the notification centre in line with the data. The planning decides which
// notifications the data wants; this decides when to ask and what to cancel. The notifier calls
// are awaited in order, so a cancel reaches the centre before the schedule of the same run.

import type { AppState, Occurrence, Task } from "../model";
import { desiredRequests, desiredRequestSlices, diffRequests, digestRequests, isActiveOccurrence, isDigestNotifId, requestFor, soundSetting } from "../../reminders";
import { runSliced } from "../slices";
import { rollOver } from "./lifecycle";
import { resultOf, unchanged, type ActionContext, type ActionResult } from "./types";

/**
 * The refresh: roll over what has passed, then cancel and schedule the difference. When the
 * pending list cannot be read, what is pending is unknown, not nothing: the roll-over (which
 * depends on the time alone) stands, nothing is cancelled or scheduled, and the failure is the
 * warning. The next refresh that can read the list brings the notifications in line.
 */
export async function reconcileNotifications(state: AppState, ctx: ActionContext): Promise<ActionResult> {
  const { now, notifier } = ctx;
  if (!Number.isFinite(now)) return unchanged(state);
  const rolled = rollOver(state, now);
  let pending: string[];
  try {
    pending = await notifier.pending();
  } catch (error) {
    return resultOf(state, rolled, [error instanceof Error ? error.message : String(error)]);
  }
  const desired = ctx.slicer === undefined ? desiredRequests(rolled, now) : await runSliced(desiredRequestSlices(rolled, now), ctx.slicer);
  const { add, remove } = diffRequests(desired, pending, now);
  if (remove.length > 0) await notifier.cancel(remove);
  const gone = rolledAway(state, rolled);
  // Also withdraws the notifications already delivered for them.
  if (gone.length > 0) await notifier.cancelOcc(gone);
  const warnings = add.length > 0 ? await notifier.schedule(add) : [];
  return resultOf(state, rolled, warnings);
}

/** Ids of occurrences active before and no longer active after (records keep their positions). */
function rolledAway(before: AppState, after: AppState): string[] {
  if (before.occurrences === after.occurrences) return [];
  const gone: string[] = [];
  for (let i = 0; i < before.occurrences.length; i++) {
    const was = before.occurrences[i] as Occurrence;
    const now = after.occurrences[i];
    if (isActiveOccurrence(was) && now !== undefined && now.id === was.id && !isActiveOccurrence(now)) gone.push(was.id);
  }
  return gone;
}

/** The day digest only; after every change that touches a date-only occurrence. */
export async function reconcileDigest(state: AppState, ctx: ActionContext): Promise<string[]> {
  const { now, notifier } = ctx;
  const pending = (await notifier.pending()).filter(isDigestNotifId);
  const { add, remove } = diffRequests(digestRequests(state, now), pending, now);
  if (remove.length > 0) await notifier.cancel(remove);
  return add.length > 0 ? notifier.schedule(add) : [];
}

/** One occurrence's notification. It never cancels: callers withdraw the old one first. */
export async function scheduleOccurrence(state: AppState, task: Task, occurrence: Occurrence, ctx: ActionContext): Promise<string[]> {
  const requests = requestFor(task, occurrence, ctx.now, soundSetting(state));
  return requests.length > 0 ? ctx.notifier.schedule(requests) : [];
}
