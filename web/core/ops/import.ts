// Replacing the data with a validated backup. The backup's own planned ids mean nothing on this
// machine: every own notification is withdrawn, the ids are planned afresh, and the refresh
// rolls over what has passed since the backup was made and schedules what is wanted.

import type { BackupDocument } from "../backup";
import { normalizeImport } from "../backup";
import { isDeviceLocalKey, type AppState, type Task } from "../model";
import { isActiveOccurrence, isOwnNotifId, waveAlarmIdsFor } from "../../reminders";
import { reconcileNotifications } from "./reconcile";
import { resultOf, type ActionContext, type ActionResult } from "./types";

export async function importState(state: AppState, snapshot: BackupDocument, ctx: ActionContext): Promise<ActionResult> {
  const { now, notifier } = ctx;
  const own = (await notifier.pending()).filter(isOwnNotifId);
  if (own.length > 0) await notifier.cancel(own);
  if (state.occurrences.length > 0) await notifier.cancelOcc(state.occurrences.map((o) => o.id));

  const imported = normalizeImport(snapshot);
  const tasks = new Map<string, Task>();
  for (const t of imported.tasks) if (!tasks.has(t.id)) tasks.set(t.id, t);
  const occurrences = imported.occurrences.map((o) => {
    const task = tasks.get(o.taskId);
    return task !== undefined && isActiveOccurrence(o) ? { ...o, waveAlarmIds: waveAlarmIdsFor(task, o, now) } : o;
  });
  // This machine's own settings stay; the backup's are never taken.
  const kv = [...imported.kv.filter((e) => !isDeviceLocalKey(e.key)), ...state.kv.filter((e) => isDeviceLocalKey(e.key))];
  const replaced: AppState = { tasks: imported.tasks, occurrences, kv };
  const refreshed = await reconcileNotifications(replaced, ctx);
  return resultOf(state, refreshed.state, refreshed.warnings);
}
