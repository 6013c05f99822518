// The data files the start-up and UI benchmarks start the application with: a user's data after
// years of use (10,000 tasks, 50,000 occurrences) or after weeks (100 tasks, 500 occurrences),
// built from the task core so they pass the application's own validation.
//
// Each task has four past occurrences, finished one way or another, and one still ahead. The
// first `todayRows` tasks have theirs later today (from an hour ahead, a few minutes apart), so
// a benchmark that completes, snoozes or edits rows finds them in the Today view; every other
// one lies a day or more ahead, so nothing comes due while a benchmark runs.

import { buildStoreDocument } from "../../web/core/backup";
import type { SyncState } from "../../web/sync/state";
import { localTime } from "../../web/core/days";
import type { AppState, Occurrence, OccurrenceState, Task } from "../../web/core/model";
import { initialWaveAlarmIds } from "../../web/reminders/alerts";
import { fillSyncMeta, freshSyncState, seedOutbox } from "../../web/sync/state";

const occurrencesPerTask = 5;
const minute = 60_000;
const hour = 60 * minute;
const day = 24 * hour;

/** The alert time of the i-th row kept for today. */
export const todayAlertAt = (now: number, i: number): number => now + hour + i * 4 * minute;

function lcg(seed: number): () => number {
  let s = seed >>> 0;
  return () => {
    s = (Math.imul(s, 1_664_525) + 1_013_904_223) >>> 0;
    return s / 2 ** 32;
  };
}

export function buildBenchState(taskCount: number, todayRows: number, now: number): AppState {
  const rand = lcg(7);
  const tasks: Task[] = [];
  const occurrences: Occurrence[] = [];
  const pastStates: OccurrenceState[] = ["completed", "completed", "skipped", "missed"];
  for (let i = 0; i < taskCount; i++) {
    const task: Task = {
      id: `task-${i}`,
      title: `Task number ${i}`,
      rawInput: `task ${i}`,
      plannedAt: now,
      recurrence: null,
      alertMode: "gentle",
      createdAt: now - Math.floor(rand() * 300 * day),
      deletedAt: null,
      list: rand() < 0.3 ? "工作" : null,
      listAt: 0,
      durationMin: null,
      place: rand() < 0.1 ? "West Lake" : null,
      leadMin: 0,
    };
    tasks.push(task);
    for (let k = 0; k < occurrencesPerTask; k++) {
      const ahead = k === occurrencesPerTask - 1;
      const later = now + day + Math.floor(rand() * 59 * day);
      const alertAt = !ahead
        ? localTime(2026, 0, 1 + Math.floor(rand() * 300), Math.floor(rand() * 24), 0)
        : i < todayRows
          ? todayAlertAt(now, i)
          : later;
      const state = ahead ? "scheduled" : (pastStates[Math.floor(rand() * pastStates.length)] as OccurrenceState);
      const occurrence: Occurrence = {
        id: `${task.id}@${alertAt}-${k}`,
        taskId: task.id,
        plannedAt: alertAt,
        alertAt,
        state,
        waveAlarmIds: [],
        snoozeCount: 0,
        completedAt: state === "completed" ? alertAt : null,
        dateOnly: false,
      };
      if (state === "scheduled") occurrence.waveAlarmIds = initialWaveAlarmIds(task, occurrence, now);
      occurrences.push(occurrence);
    }
  }
  return { tasks, occurrences, kv: [] };
}

/** A sync section as after everything was uploaded. */
export function benchSync(state: AppState, now: number): SyncState {
  return { ...seedOutbox(state, fillSyncMeta(state, freshSyncState("bench-device"), now)), outbox: [] };
}

/** The data file's text. */
export function benchDocument(state: AppState, now: number): string {
  return buildStoreDocument(state, benchSync(state, now), now);
}
