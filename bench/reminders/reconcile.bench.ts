// How to run (from web/): npx vitest bench --run ../bench/reminders
//
// The work of every 30-second reconcile: the wanted requests of a large state and their
// difference with the pending ids, beside a plain pass that only reads every occurrence once,
// and beside the straightforward planning the tests keep as their reference (the two take
// turns, so a busy machine slows both alike).

import { bench, describe } from "vitest";
import { localTime } from "../../web/core/days";
import type { AppState, Occurrence, OccurrenceState, Task } from "../../web/core/model";
import { desiredRequests } from "../../web/reminders/desired";
import { diffRequests } from "../../web/reminders/diff";
import { initialWaveAlarmIds } from "../../web/reminders/alerts";
import { referenceDesiredRequests, referenceDiffRequests } from "../../web/reminders/reference-plan.test-oracle";

const taskCount = 10_000;
const occurrenceCount = 50_000;
const minute = 60_000;
const now = localTime(2025, 5, 10, 8);

// A small deterministic generator, so every run measures the same state.
function lcg(seed: number): () => number {
  let s = seed >>> 0;
  return () => {
    s = (Math.imul(s, 1_664_525) + 1_013_904_223) >>> 0;
    return s / 2 ** 32;
  };
}

function buildState(taskCount: number, occurrenceCount: number): AppState {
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

// Steady state: what the last reconcile scheduled, plus a few stale and foreign ids.
function pendingOf(s: AppState): string[] {
  return [
    ...desiredRequests(s, now - 30_000).map((r) => r.id),
    ...Array.from({ length: 200 }, (_, i) => `mrl.stale-${i}.${now - i}.0`),
    ...Array.from({ length: 50 }, (_, i) => `other.${i}`),
  ];
}

const state = buildState(taskCount, occurrenceCount);
const pending = pendingOf(state);

function reconcileWork(): number {
  const { add, remove } = diffRequests(desiredRequests(state, now), pending, now);
  return add.length + remove.length;
}

function referenceWork(): number {
  const { add, remove } = referenceDiffRequests(referenceDesiredRequests(state, now), pending, now);
  return add.length + remove.length;
}

function plainPass(): number {
  let sum = 0;
  for (const o of state.occurrences) {
    if (o.state === "scheduled" || o.state === "snoozed") sum += o.alertAt - o.plannedAt + o.waveAlarmIds.length;
  }
  return sum;
}

function timings(fn: () => number, runs: number): { median: number; p95: number; worst: number } {
  for (let i = 0; i < 5; i++) fn();
  const samples: number[] = [];
  for (let i = 0; i < runs; i++) {
    const t0 = performance.now();
    fn();
    samples.push(performance.now() - t0);
  }
  samples.sort((a, b) => a - b);
  const pick = (q: number) => samples[Math.min(samples.length - 1, Math.floor(q * samples.length))] as number;
  return { median: pick(0.5), p95: pick(0.95), worst: samples[samples.length - 1] as number };
}

/** Timings of two functions run in turn. */
function timingsSideBySide(a: () => number, b: () => number, runs: number): [ReturnType<typeof timings>, ReturnType<typeof timings>] {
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
  const summary = (samples: number[]) => {
    samples.sort((x, y) => x - y);
    const pick = (q: number) => samples[Math.min(samples.length - 1, Math.floor(q * samples.length))] as number;
    return { median: pick(0.5), p95: pick(0.95), worst: samples[samples.length - 1] as number };
  };
  return [summary(ta), summary(tb)];
}

const [reconcile, reference] = timingsSideBySide(reconcileWork, referenceWork, 60);
const plain = timings(plainPass, 200);
const fmt = (t: { median: number; p95: number; worst: number }) =>
  `median ${t.median.toFixed(3)} ms, p95 ${t.p95.toFixed(3)} ms, worst ${t.worst.toFixed(3)} ms`;
console.log(`[reminders bench] ${taskCount} tasks, ${occurrenceCount} occurrences, ${pending.length} pending ids`);
console.log(`[reminders bench] desiredRequests + diffRequests: ${fmt(reconcile)}`);
console.log(`[reminders bench] the same by the reference planning: ${fmt(reference)} (${(reference.median / reconcile.median).toFixed(1)}x the median)`);
console.log(`[reminders bench] plain pass over the occurrences: ${fmt(plain)}`);
console.log(`[reminders bench] ratio (median): ${(reconcile.median / plain.median).toFixed(1)}x`);

describe("reconcile of 10,000 tasks and 50,000 occurrences", () => {
  bench("desiredRequests + diffRequests", () => {
    reconcileWork();
  });
  bench("plain pass over the occurrences", () => {
    plainPass();
  });
});
