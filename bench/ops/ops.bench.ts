// How to run (from web/): npx vitest bench --run ../bench/ops
//
// The work of every 30-second refresh on a large state (roll-over, then the reconcile of wanted
// and pending notifications) and of one typed line from parse to scheduled reminder, each beside
// a plain pass over the same data.

import { bench, describe } from "vitest";
import { localTime } from "../../web/core/days";
import type { AppState, Occurrence, OccurrenceState, Task } from "../../web/core/model";
import { addTask } from "../../web/core/ops/create";
import { reconcileNotifications } from "../../web/core/ops/reconcile";
import { rollOver } from "../../web/core/ops/lifecycle";
import type { ActionContext, Notifier } from "../../web/core/ops/types";
import { parseEntry } from "../../web/core/parse/entry";
import { desiredRequests, initialWaveAlarmIds } from "../../web/reminders";
import type { RecurrenceRule } from "../../web/core/rules";

const taskCount = 10_000;
const occurrenceCount = 50_000;
const minute = 60_000;
const now = localTime(2025, 5, 10, 8);

function lcg(seed: number): () => number {
  let s = seed >>> 0;
  return () => {
    s = (Math.imul(s, 1_664_525) + 1_013_904_223) >>> 0;
    return s / 2 ** 32;
  };
}

// A fifth of the tasks repeat; their last instance expired overnight, so the refresh skips it
// and adds the next one. The rest are one-offs in every state, some of them due.
function buildState(): AppState {
  const rand = lcg(7);
  const rules: RecurrenceRule[] = [{ freq: "daily" }, { freq: "weekly", weekdays: [1, 3, 5] }, { freq: "workday" }, { freq: "everyNDays", n: 3 }];
  const tasks: Task[] = [];
  const occurrences: Occurrence[] = [];
  for (let i = 0; i < taskCount; i++) {
    const repeats = i % 5 === 0;
    const plannedAt = localTime(2025, 4, 1 + (i % 20), 6 + (i % 14), (i * 7) % 60);
    tasks.push({
      id: `task-${i}`,
      title: `Task number ${i}`,
      rawInput: `task ${i}`,
      plannedAt,
      recurrence: repeats ? (rules[i % rules.length] as RecurrenceRule) : null,
      alertMode: "gentle",
      createdAt: plannedAt - 86_400_000,
      deletedAt: rand() < 0.03 ? now - minute : null,
      list: null,
      listAt: 0,
      durationMin: null,
      place: null,
      leadMin: [0, 0, 10, 30][i % 4] as number,
    });
  }
  const finished: OccurrenceState[] = ["completed", "skipped", "missed", "archived"];
  const open: OccurrenceState[] = ["scheduled", "scheduled", "snoozed", "noted"];
  for (let i = 0; i < occurrenceCount; i++) {
    const task = tasks[i % taskCount] as Task;
    const round = Math.floor(i / taskCount); // 0..4: the fifth round is each task's latest instance
    const latest = round === 4;
    const dayOffset = latest ? (task.recurrence !== null ? -1 : Math.floor(rand() * 30) - 5) : -30 + round * 5;
    const dateOnly = task.recurrence === null && rand() < 0.1;
    const alertAt = dateOnly ? localTime(2025, 5, 10 + dayOffset, 9) : localTime(2025, 5, 10 + dayOffset, Math.floor(rand() * 24), Math.floor(rand() * 60));
    const state = latest ? (task.recurrence !== null ? "scheduled" : (open[Math.floor(rand() * open.length)] as OccurrenceState)) : (finished[Math.floor(rand() * finished.length)] as OccurrenceState);
    const occurrence: Occurrence = {
      id: `${task.id}@${alertAt}`,
      taskId: task.id,
      plannedAt: alertAt,
      alertAt,
      state,
      waveAlarmIds: [],
      snoozeCount: 0,
      completedAt: null,
      dateOnly,
    };
    occurrence.waveAlarmIds = state === "noted" ? [] : initialWaveAlarmIds(task, occurrence, now - 86_400_000);
    occurrences.push(occurrence);
  }
  return { tasks, occurrences, kv: [{ key: "sound.id", value: "knock" }] };
}

const state = buildState();
// Steady state: what the previous refresh left pending.
const pending = desiredRequests(state, now - 30_000).map((r) => r.id);

// A centre that answers at once, so the figures are the web side's own work.
const notifier: Notifier = {
  schedule: async () => [],
  cancel: async () => {},
  cancelOcc: async () => {},
  pending: async () => pending,
};
let ids = 0;
const ctx: ActionContext = { notifier, now, newId: () => `new-${++ids}` };

async function refresh(): Promise<number> {
  const result = await reconcileNotifications(state, ctx);
  return result.state.occurrences.length;
}

function plainPass(): number {
  // Read every record once and copy the lists, as any new state must.
  let sum = 0;
  for (const o of state.occurrences) if (o.state === "scheduled" || o.state === "snoozed") sum += o.alertAt - o.plannedAt + o.waveAlarmIds.length;
  for (const t of state.tasks) sum += t.leadMin;
  return sum + state.occurrences.slice().length + state.tasks.slice().length;
}

const lines = ["call mom at 10am tomorrow", "每周一早上9点开会提前10分钟", "every weekday at 6:30pm gym at the park", "pay rent on the 1st", "明天下午3点到5点在图书馆复习"];
let lineIndex = 0;

async function createFromLine(): Promise<number> {
  const line = lines[lineIndex++ % lines.length] as string;
  const result = await addTask(state, line, "gentle", ctx);
  return result.state.occurrences.length;
}

function plainAppend(): number {
  // The same data without the operation: the line is read and two records join copies of the lists.
  const line = lines[lineIndex++ % lines.length] as string;
  const parse = parseEntry(line, new Date(now));
  const tasks = [...state.tasks, state.tasks[0] as Task];
  const occurrences = [...state.occurrences, state.occurrences[0] as Occurrence];
  return tasks.length + occurrences.length + parse.title.length;
}

async function timings(fn: () => number | Promise<number>, runs: number): Promise<{ median: number; p95: number; worst: number }> {
  for (let i = 0; i < 5; i++) await fn();
  const samples: number[] = [];
  for (let i = 0; i < runs; i++) {
    const t0 = performance.now();
    await fn();
    samples.push(performance.now() - t0);
  }
  samples.sort((a, b) => a - b);
  const pick = (q: number) => samples[Math.min(samples.length - 1, Math.floor(q * samples.length))] as number;
  return { median: pick(0.5), p95: pick(0.95), worst: samples[samples.length - 1] as number };
}

const fmt = (t: { median: number; p95: number; worst: number }) =>
  `median ${t.median.toFixed(3)} ms, p95 ${t.p95.toFixed(3)} ms, worst ${t.worst.toFixed(3)} ms`;

const rolled = rollOver(state, now);
const changedCount = rolled.occurrences.filter((o, i) => o !== state.occurrences[i]).length;
const refreshT = await timings(refresh, 40);
// The usual 30-second refresh: the same data once rolled, nothing due.
const rolledPending = desiredRequests(rolled, now).map((r) => r.id);
const steadyCtx: ActionContext = { ...ctx, notifier: { ...notifier, pending: async () => rolledPending } };
const steadyT = await timings(async () => (await reconcileNotifications(rolled, steadyCtx)).warnings.length, 40);
const plainT = await timings(plainPass, 200);
const rollT = await timings(() => rollOver(state, now).occurrences.length, 40);
const createT = await timings(createFromLine, 200);
const appendT = await timings(plainAppend, 200);
console.log(
  `[ops bench] ${taskCount} tasks, ${occurrenceCount} occurrences; the refresh rolls ${changedCount} and adds ${rolled.occurrences.length - occurrenceCount}; ${pending.length} pending ids`,
);
console.log(`[ops bench] rollOver alone: ${fmt(rollT)}`);
console.log(`[ops bench] reconcileNotifications (roll-over + reconcile): ${fmt(refreshT)}`);
console.log(`[ops bench] reconcileNotifications with nothing due: ${fmt(steadyT)}`);
console.log(`[ops bench] plain pass over the same records: ${fmt(plainT)}`);
console.log(`[ops bench] ratio (median): ${(refreshT.median / plainT.median).toFixed(1)}x with roll-over, ${(steadyT.median / plainT.median).toFixed(1)}x with nothing due`);
console.log(`[ops bench] addTask from a line on that state: ${fmt(createT)}`);
console.log(`[ops bench] plain parse + append of two records: ${fmt(appendT)}`);
console.log(`[ops bench] ratio (median): ${(createT.median / appendT.median).toFixed(1)}x`);

describe("refresh of 10,000 tasks and 50,000 occurrences", () => {
  bench("reconcileNotifications", async () => {
    await refresh();
  });
  bench("plain pass", () => {
    plainPass();
  });
});

describe("create from a typed line on that state", () => {
  bench("addTask", async () => {
    await createFromLine();
  });
  bench("parse + append", () => {
    plainAppend();
  });
});
