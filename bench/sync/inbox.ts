// The inboxes of the apply benchmark, on the data set of the start-up benchmarks (10,000 tasks
// and 50,000 occurrences, bench/startup/data-file.ts).
//
// "synced": a computer holding that data set receives a mix of 50,000 items from the phone:
// new tasks and occurrences, newer versions of its own tasks and occurrences, tombstones of its
// occurrences, and items the merge ignores (older versions of its tasks, and its occurrences
// with the very clocks it holds, as a device sends back what it received).
// "first": a new computer (no data file yet) receives the data set from the phone: every task
// and the first 40,000 occurrences, 50,000 items.

import type { AppState, OccurrenceState } from "../../web/core/model";
import { occurrenceItem, taskItem, toOccurrencePayload, toTaskPayload, tombstoneItem, type MireloSyncItem } from "../../web/sync/records";
import { buildBenchState } from "../startup/data-file";

export const inboxSize = 50_000;
const phone = "phone-0001";
const day = 24 * 60 * 60 * 1000;

/** How the 50,000 items of the synced inbox divide. */
export const syncedMix = {
  newTasks: 2_000,
  newerTasks: 3_000,
  newOccurrences: 15_000,
  newerOccurrences: 15_000,
  tombstones: 5_000,
  olderTasks: 5_000,
  sameOccurrences: 5_000,
} as const;

export interface Scenario {
  name: string;
  /** The local data before the pull; null: no data file yet. */
  state: AppState | null;
  items: MireloSyncItem[];
}

export function syncedScenario(now: number): Scenario {
  const state = buildBenchState(10_000, 0, now);
  const items: MireloSyncItem[] = [];
  // The local clocks are at most `now` (bench/startup/data-file.ts): these are newer, those older.
  let stamp = now + 1_000;
  const newer = () => ({ updatedAt: stamp++, updatedBy: phone });
  const older = () => ({ updatedAt: now - 400 * day, updatedBy: phone });
  const m = syncedMix;
  for (let i = 0; i < m.newTasks; i++) {
    const template = state.tasks[i]!;
    items.push(taskItem(toTaskPayload({ ...template, id: `phone-task-${i}`, title: `Phone task ${i}`, createdAt: now }), newer()));
  }
  // Newer tasks from the end of the list, older ones after the first few, occurrences from the
  // front: no two items name the same record.
  for (let i = 0; i < m.newerTasks; i++) {
    const task = state.tasks[state.tasks.length - 1 - i]!;
    items.push(taskItem(toTaskPayload({ ...task, title: `${task.title} (edited)`, list: "Home", listAt: now + 1 }), newer()));
  }
  for (let i = 0; i < m.newOccurrences; i++) {
    const taskId = i < m.newTasks ? `phone-task-${i}` : state.tasks[i % state.tasks.length]!.id;
    const alertAt = now + 2 * day + i * 60_000;
    const payload = toOccurrencePayload({
      id: `${taskId}@${alertAt}-p`,
      taskId,
      plannedAt: alertAt,
      alertAt,
      state: "scheduled",
      waveAlarmIds: [],
      snoozeCount: 0,
      completedAt: null,
      dateOnly: false,
    });
    items.push(occurrenceItem(payload, newer()));
  }
  const states: OccurrenceState[] = ["completed", "skipped", "snoozed", "scheduled"];
  let at = 0;
  for (let i = 0; i < m.newerOccurrences; i++, at++) {
    const occ = state.occurrences[at]!;
    const next = states[i % states.length]!;
    const changed = { ...occ, state: next, completedAt: next === "completed" ? now : null, snoozeCount: next === "snoozed" ? 1 : 0 };
    items.push(occurrenceItem(toOccurrencePayload(changed), newer()));
  }
  for (let i = 0; i < m.tombstones; i++, at++) {
    items.push(tombstoneItem({ kind: "occurrence", id: state.occurrences[at]!.id, deletedAt: stamp }, newer()));
  }
  for (let i = 0; i < m.olderTasks; i++) {
    const task = state.tasks[m.newTasks + i]!;
    items.push(taskItem(toTaskPayload({ ...task, title: `${task.title} (old)` }), older()));
  }
  for (let i = 0; i < m.sameOccurrences; i++, at++) {
    const occ = state.occurrences[at]!;
    // The clock a data file without one gives a record (bench/startup/data-file.ts).
    items.push(occurrenceItem(toOccurrencePayload(occ), { updatedAt: Math.min(occ.plannedAt, now), updatedBy: "" }));
  }
  if (items.length !== inboxSize) throw new Error(`synced inbox of ${items.length} items`);
  return { name: "synced computer, mixed inbox", state, items };
}

export function firstScenario(now: number): Scenario {
  const phoneData = buildBenchState(10_000, 0, now);
  let stamp = now - day;
  const meta = () => ({ updatedAt: stamp++, updatedBy: phone });
  const items = [
    ...phoneData.tasks.map((t) => taskItem(toTaskPayload(t), meta())),
    ...phoneData.occurrences.slice(0, inboxSize - phoneData.tasks.length).map((o) => occurrenceItem(toOccurrencePayload(o), meta())),
  ];
  return { name: "new computer, first sync", state: null, items };
}
