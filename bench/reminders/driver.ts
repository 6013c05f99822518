// The reconcile benchmark outside vitest: bench/reminders/run.sh bundles this file and runs it
// in plain node, so the figure does not depend on the test runner's transform or hooks.
// Prints the timings of the reconcile beside the straightforward planning the tests keep as
// their reference, and checks once that both answer the same. Two more lines show the cases the
// steady state spares: the pending ids arriving as new strings at every refresh (as they do from
// the host), and a cold plan of a state no earlier call has seen (after a reload).

import { desiredRequests } from "../../web/reminders/desired";
import { diffRequests } from "../../web/reminders/diff";
import { referenceDesiredRequests, referenceDiffRequests } from "../../web/reminders/reference-plan.test-oracle";
import { buildState, formatTimings, now, occurrenceCount, pendingOf, reconcileWork, referenceWork, summary, taskCount, timings, timingsSideBySide, type Timings } from "./scenario";

const runs = Number(process.argv[2] ?? 60);
const state = buildState(taskCount, occurrenceCount);
const pending = pendingOf(state);

const planOurs = (): number => reconcileWork(state, pending);
const planReference = (): number => referenceWork(state, pending);

// A refresh after one edit, as the store makes it: a new task list and history in which one
// task and one of its occurrences are new objects (made by spreading, as the store's edits do)
// and everything else is shared.
let edit = 0;
function editedState(): typeof state {
  const at = edit++ % state.tasks.length;
  const task = state.tasks[at] as (typeof state.tasks)[number];
  const tasks = state.tasks.slice();
  tasks[at] = { ...task, title: `${task.title} (${edit})` };
  const occurrences = state.occurrences.slice();
  const o = occurrences.findIndex((occurrence) => occurrence.taskId === task.id);
  if (o >= 0) occurrences[o] = { ...(occurrences[o] as (typeof occurrences)[number]), alertAt: now + (edit % 50) * 60_000 };
  return { ...state, tasks, occurrences };
}

/** The reconcile alone of each edited state, the edit made outside the timing. */
function afterEditTimings(runs: number): Timings {
  for (let i = 0; i < 5; i++) reconcileWork(editedState(), pending);
  const samples: number[] = [];
  for (let i = 0; i < runs; i++) {
    const edited = editedState();
    const t0 = performance.now();
    reconcileWork(edited, pending);
    samples.push(performance.now() - t0);
  }
  return summary(samples);
}

// Both plannings must answer the same, of the state and of an edited one (the task map patched).
for (const s of [state, editedState()]) {
  const ours = JSON.stringify(diffRequests(desiredRequests(s, now), pending, now));
  const theirs = JSON.stringify(referenceDiffRequests(referenceDesiredRequests(s, now), pending, now));
  if (ours !== theirs) {
    console.error("[reminders] the reconcile and the reference planning disagree");
    process.exit(1);
  }
}

if (process.env.RECONCILE_ONLY === "1") {
  // For a profile of the reconcile alone.
  console.log(`[reminders] reconcile: ${formatTimings(timings(planOurs, runs))}`);
} else if (process.env.RECONCILE_ONLY === "edit") {
  // For a profile of the refresh after one edit alone.
  console.log(`[reminders] after one edit: ${formatTimings(afterEditTimings(runs))}`);
} else {
  const [reconcile, reference] = timingsSideBySide(planOurs, planReference, runs);
  console.log(`[reminders] ${taskCount} tasks, ${occurrenceCount} occurrences, ${pending.length} pending ids, ${runs} runs`);
  console.log(`[reminders] desiredRequests + diffRequests: ${formatTimings(reconcile)}`);
  console.log(`[reminders] reference planning: ${formatTimings(reference)} (${(reference.median / reconcile.median).toFixed(1)}x the median)`);
  if (process.env.RECONCILE_MAIN_ONLY !== "1") {
    const copies = Array.from({ length: 8 }, () => JSON.parse(JSON.stringify(pending)) as string[]);
    let k = 0;
    const freshIds = timings(() => reconcileWork(state, copies[k++ % copies.length] as string[]), runs);
    console.log(`[reminders] with the pending ids as new strings each time: ${formatTimings(freshIds)}`);
    console.log(`[reminders] after one edit (one task and one occurrence new objects): ${formatTimings(afterEditTimings(runs))}`);
    // The same with making the edited lists (copying 60,000 places) inside the timing.
    const withEdit = timings(() => reconcileWork(editedState(), pending), runs);
    console.log(`[reminders] the same with the edit made inside the timing: ${formatTimings(withEdit)}`);
    // Each plan gets a copy of the state no call has seen (copied outside the timing); the
    // reference planning is timed the same way, in turn.
    const coldOurs: number[] = [];
    const coldTheirs: number[] = [];
    for (let i = 0; i < 10; i++) {
      const ids = copies[i % copies.length] as string[];
      let copy = structuredClone(state);
      let t0 = performance.now();
      reconcileWork(copy, ids);
      coldOurs.push(performance.now() - t0);
      copy = structuredClone(state);
      t0 = performance.now();
      referenceWork(copy, ids);
      coldTheirs.push(performance.now() - t0);
    }
    // The first two warm the code up.
    const coldPlan = summary(coldOurs.slice(2));
    const coldReference = summary(coldTheirs.slice(2));
    console.log(`[reminders] cold, a state no call has seen: ${formatTimings(coldPlan)}; the reference: ${formatTimings(coldReference)}`);
  }
}
