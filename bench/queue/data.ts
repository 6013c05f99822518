// The data set of the store benchmarks: 10,000 tasks and 50,000 occurrences (a data file of
// about 17 MB), as a person who has used the application for a few years holds them, with a
// sync section that has synced before (every record has its clock and the outbox is empty).

import { buildStoreDocument } from "../../web/core/backup";
import { localTime } from "../../web/core/days";
import type { AppState, Occurrence, OccurrenceState, Task } from "../../web/core/model";
import { initialWaveAlarmIds } from "../../web/reminders/alerts";
import { fillSyncMeta, freshSyncState, seedOutbox, type SyncState } from "../../web/sync/state";

export const taskCount = 10_000;
export const occurrenceCount = 50_000;
export const now = localTime(2025, 5, 10, 8);

function lcg(seed: number): () => number {
  let s = seed >>> 0;
  return () => {
    s = (Math.imul(s, 1_664_525) + 1_013_904_223) >>> 0;
    return s / 2 ** 32;
  };
}

export function buildState(): AppState {
  const rand = lcg(42);
  const tasks: Task[] = [];
  for (let i = 0; i < taskCount; i++) {
    tasks.push({
      id: `task-${i}`,
      title: `Task number ${i}`,
      rawInput: `task ${i}`,
      plannedAt: now,
      recurrence: null,
      alertMode: "gentle",
      createdAt: now - Math.floor(rand() * 1e9),
      deletedAt: null,
      list: rand() < 0.3 ? "工作" : null,
      listAt: 0,
      durationMin: null,
      place: null,
      leadMin: rand() < 0.2 ? 10 : 0,
    });
  }
  const states: OccurrenceState[] = ["scheduled", "scheduled", "scheduled", "snoozed", "completed", "skipped", "missed", "archived"];
  const occurrences: Occurrence[] = [];
  for (let i = 0; i < occurrenceCount; i++) {
    const task = tasks[Math.floor(rand() * taskCount)] as Task;
    const alertAt = localTime(2025, 5, 11 + Math.floor(rand() * 40), Math.floor(rand() * 24), Math.floor(rand() * 60));
    const occurrence: Occurrence = {
      id: `${task.id}@${alertAt}-${i}`,
      taskId: task.id,
      plannedAt: alertAt,
      alertAt,
      state: states[Math.floor(rand() * states.length)] as OccurrenceState,
      waveAlarmIds: [],
      snoozeCount: 0,
      completedAt: null,
      dateOnly: false,
    };
    occurrence.waveAlarmIds = initialWaveAlarmIds(task, occurrence, now);
    occurrences.push(occurrence);
  }
  return { tasks, occurrences, kv: [{ key: "sound.id", value: "knock" }] };
}

export const state = buildState();
// A data file that has synced before: every record has its clock and the outbox is empty.
export const sync: SyncState = { ...seedOutbox(state, fillSyncMeta(state, freshSyncState("device"), now)), outbox: [] };
// A data file that never synced (no account): the outbox still holds every record.
export const unsyncedSync: SyncState = seedOutbox(state, fillSyncMeta(state, freshSyncState("device"), now));
export const documentText = buildStoreDocument(state, sync, now);

