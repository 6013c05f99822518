// A recording notifier and small records for the operation tests.

import type { AppState, Occurrence, Task } from "../model";
import type { NotifRequest } from "../../reminders";
import type { ActionContext, Notifier } from "./types";

export const minute = 60_000;

/** A notifier that keeps what it was asked, holds the pending ids like the centre does, and can fail. */
export class FakeNotifier implements Notifier {
  pendingIds: string[] = [];
  calls: string[] = [];
  scheduled: NotifRequest[] = [];
  cancelledOcc: string[] = [];
  warnings: string[] = [];

  async schedule(list: NotifRequest[]): Promise<string[]> {
    this.calls.push(`schedule ${list.map((r) => r.id).join(",")}`);
    this.scheduled.push(...list);
    for (const r of list) if (!this.pendingIds.includes(r.id)) this.pendingIds.push(r.id);
    return this.warnings;
  }
  async cancel(ids: string[]): Promise<void> {
    this.calls.push(`cancel ${ids.join(",")}`);
    this.pendingIds = this.pendingIds.filter((id) => !ids.includes(id));
  }
  async cancelOcc(occIds: string[]): Promise<void> {
    this.calls.push(`cancelOcc ${occIds.join(",")}`);
    this.cancelledOcc.push(...occIds);
    this.pendingIds = this.pendingIds.filter((id) => !occIds.some((occ) => id.startsWith(`mrl.${occ}.`)));
  }
  async pending(): Promise<string[]> {
    return [...this.pendingIds];
  }
}

export function context(now: number, notifier = new FakeNotifier(), prefix = "id"): ActionContext & { notifier: FakeNotifier } {
  let n = 0;
  return { notifier, now, newId: () => `${prefix}${++n}` };
}

// 2025-06-10 (a Tuesday) at a wall-clock time, and tasks with only what a case changes spelled out.
export { at, task } from "../../reminders/test-fixtures";

export function occ(id: string, taskId: string, alertAt: number, fields: Partial<Occurrence> = {}): Occurrence {
  const o: Occurrence = {
    id,
    taskId,
    plannedAt: fields.plannedAt ?? alertAt,
    alertAt,
    state: fields.state ?? "scheduled",
    waveAlarmIds: fields.waveAlarmIds ?? [`mrl.${id}.${alertAt}.0`],
    snoozeCount: fields.snoozeCount ?? 0,
    completedAt: fields.completedAt ?? null,
    dateOnly: fields.dateOnly ?? false,
  };
  if (fields.reminderCancelled !== undefined) o.reminderCancelled = fields.reminderCancelled;
  if (fields.isNote !== undefined) o.isNote = fields.isNote;
  return o;
}

export function state(tasks: Task[], occurrences: Occurrence[], kv: AppState["kv"] = []): AppState {
  return { tasks, occurrences, kv };
}

/** Local wall-clock text of an instant, so expectations read the same in every zone. */
export function local(t: number | null | undefined): string | null {
  if (t === null || t === undefined) return null;
  const d = new Date(t);
  const p = (n: number) => String(n).padStart(2, "0");
  return `${d.getFullYear()}-${p(d.getMonth() + 1)}-${p(d.getDate())} ${p(d.getHours())}:${p(d.getMinutes())}`;
}
