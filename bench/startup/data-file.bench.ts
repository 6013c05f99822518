// How to run (from web/): npx vitest bench --run ../bench/startup
//
// The 10,000-task data file that bench/startup/run.sh starts the application with: built here
// from the task core and, when MIRELO_BENCH_DATA_OUT names a file, written there. The figure
// measured beside it is the build of that document from the state.

import { writeFileSync } from "node:fs";
import { bench, describe } from "vitest";
import { buildStoreDocument } from "../../web/core/backup";
import { localTime } from "../../web/core/days";
import type { AppState, Occurrence, OccurrenceState, Task } from "../../web/core/model";
import { initialWaveAlarmIds } from "../../web/reminders/alerts";
import { fillSyncMeta, freshSyncState, seedOutbox } from "../../web/sync/state";

const taskCount = 10_000;
const occurrencesPerTask = 5;
const day = 86_400_000;
const now = Date.now();

function lcg(seed: number): () => number {
  let s = seed >>> 0;
  return () => {
    s = (Math.imul(s, 1_664_525) + 1_013_904_223) >>> 0;
    return s / 2 ** 32;
  };
}

function buildState(): AppState {
  const rand = lcg(7);
  const tasks: Task[] = [];
  const occurrences: Occurrence[] = [];
  const states: OccurrenceState[] = ["completed", "completed", "skipped", "missed", "scheduled"];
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
    // Past instances finished one way or another; the last one is still ahead, or done.
    for (let k = 0; k < occurrencesPerTask; k++) {
      const ahead = k === occurrencesPerTask - 1;
      const [y, m, d] = [2026, 0, 1];
      const alertAt = ahead
        ? now + Math.floor(rand() * 60 * day)
        : localTime(y, m, d + Math.floor(rand() * 300), Math.floor(rand() * 24), 0);
      const state: OccurrenceState = ahead ? "scheduled" : (states[Math.floor(rand() * 4)] as OccurrenceState);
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

const state = buildState();
const sync = { ...seedOutbox(state, fillSyncMeta(state, freshSyncState("bench-device"), now)), outbox: [] };
const out = process.env.MIRELO_BENCH_DATA_OUT;
if (out) writeFileSync(out, buildStoreDocument(state, sync, now), { mode: 0o600 });

describe("start-up data file", () => {
  bench("document of 10,000 tasks and 50,000 occurrences", () => {
    buildStoreDocument(state, sync, now);
  });
});
