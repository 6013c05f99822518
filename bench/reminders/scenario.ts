// The state every reconcile benchmark measures: 10,000 tasks and 50,000 occurrences of a long
// history, and the ids the last reconcile left pending. Shared by the vitest bench and the
// plain node driver, so that both time the same work.

import { localTime } from "../../web/core/days";
import type { AppState, Occurrence, OccurrenceState, Task } from "../../web/core/model";
import { desiredRequests } from "../../web/reminders/desired";
import { diffRequests } from "../../web/reminders/diff";
import { referenceDesiredRequests, referenceDiffRequests } from "../../web/reminders/reference-plan.test-oracle";
import { initialWaveAlarmIds } from "../../web/reminders/alerts";

export const taskCount = 10_000;
export const occurrenceCount = 50_000;
const minute = 60_000;
export const now = localTime(2025, 5, 10, 8);

// A small deterministic generator, so every run measures the same state.
function lcg(seed: number): () => number {
  let s = seed >>> 0;
  return () => {
    s = (Math.imul(s, 1_664_525) + 1_013_904_223) >>> 0;
    return s / 2 ** 32;
  };
}

export function buildState(taskCount: number, occurrenceCount: number): AppState {
  const rand = lcg(42);
  const leads = [0, 0, 0, 10, 30, 60, 120];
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
      deletedAt: rand() < 0.03 ? now - minute : null,
      list: null,
      listAt: 0,
      durationMin: null,
      place: null,
      leadMin: leads[Math.floor(rand() * leads.length)] as number,
    });
  }
  const states: OccurrenceState[] = ["scheduled", "scheduled", "scheduled", "snoozed", "completed", "skipped", "missed", "archived"];
  const occurrences: Occurrence[] = [];
  for (let i = 0; i < occurrenceCount; i++) {
    const task = tasks[Math.floor(rand() * taskCount)] as Task;
    const dateOnly = rand() < 0.1;
    const dayOffset = Math.floor(rand() * 60) - 20;
    const alertAt = dateOnly
      ? localTime(2025, 5, 10 + dayOffset, 9)
      : localTime(2025, 5, 10 + dayOffset, Math.floor(rand() * 24), Math.floor(rand() * 60));
    const occurrence: Occurrence = {
      id: `${task.id}@${alertAt}-${i}`,
      taskId: task.id,
      plannedAt: alertAt,
      alertAt,
      state: states[Math.floor(rand() * states.length)] as OccurrenceState,
      waveAlarmIds: [],
      snoozeCount: 0,
      completedAt: null,
      dateOnly,
    };
    occurrence.waveAlarmIds = initialWaveAlarmIds(task, occurrence, now - 30 * minute);
    occurrences.push(occurrence);
  }
  return { tasks, occurrences, kv: [{ key: "sound.id", value: "knock" }] };
}

/** Steady state: what the last reconcile scheduled, plus a few stale and foreign ids. */
export function pendingOf(s: AppState): string[] {
  return [
    ...desiredRequests(s, now - 30_000).map((r) => r.id),
    ...Array.from({ length: 200 }, (_, i) => `mrl.stale-${i}.${now - i}.0`),
    ...Array.from({ length: 50 }, (_, i) => `other.${i}`),
  ];
}

export interface Timings {
  median: number;
  min: number;
  p95: number;
  worst: number;
}

export function summary(samples: number[]): Timings {
  samples.sort((x, y) => x - y);
  const pick = (q: number) => samples[Math.min(samples.length - 1, Math.floor(q * samples.length))] as number;
  return { median: pick(0.5), min: samples[0] as number, p95: pick(0.95), worst: samples[samples.length - 1] as number };
}

export function timings(fn: () => number, runs: number, warmups = 5): Timings {
  for (let i = 0; i < warmups; i++) fn();
  const samples: number[] = [];
  for (let i = 0; i < runs; i++) {
    const t0 = performance.now();
    fn();
    samples.push(performance.now() - t0);
  }
  return summary(samples);
}

/** Timings of two functions run in turn, so that a busy machine slows both alike. */
export function timingsSideBySide(a: () => number, b: () => number, runs: number): [Timings, Timings] {
  const ta: number[] = [];
  const tb: number[] = [];
  for (let i = 0; i < 5; i++) {
    a();
    b();
  }
  for (let i = 0; i < runs; i++) {
    let t0 = performance.now();
    a();
    ta.push(performance.now() - t0);
    t0 = performance.now();
    b();
    tb.push(performance.now() - t0);
  }
  return [summary(ta), summary(tb)];
}

export function formatTimings(t: Timings): string {
  return `median ${t.median.toFixed(3)} ms, min ${t.min.toFixed(3)} ms, p95 ${t.p95.toFixed(3)} ms, worst ${t.worst.toFixed(3)} ms`;
}

/** One reconcile of `state` against `pending`: how many requests it adds and removes. */
export function reconcileWork(state: AppState, pending: readonly string[]): number {
  const { add, remove } = diffRequests(desiredRequests(state, now), pending, now);
  return add.length + remove.length;
}

/** The same by the straightforward planning the tests keep as their reference. */
export function referenceWork(state: AppState, pending: readonly string[]): number {
  const { add, remove } = referenceDiffRequests(referenceDesiredRequests(state, now), pending, now);
  return add.length + remove.length;
}
