// How to run (from web/): npx vitest bench --run ../bench/reminders
// (bench/reminders/run.sh times the same work in plain node.)
//
// The work of every 30-second reconcile: the wanted requests of a large state and their
// difference with the pending ids, beside a plain pass that only reads every occurrence once,
// and beside the straightforward planning the tests keep as their reference (the two take
// turns, so a busy machine slows both alike).

import { bench, describe } from "vitest";
import { buildState, formatTimings, occurrenceCount, pendingOf, reconcileWork, referenceWork, taskCount, timings, timingsSideBySide } from "./scenario";

const state = buildState(taskCount, occurrenceCount);
const pending = pendingOf(state);

const planOurs = (): number => reconcileWork(state, pending);
const planReference = (): number => referenceWork(state, pending);

function plainPass(): number {
  let sum = 0;
  for (const o of state.occurrences) {
    if (o.state === "scheduled" || o.state === "snoozed") sum += o.alertAt - o.plannedAt + o.waveAlarmIds.length;
  }
  return sum;
}

const [reconcile, reference] = timingsSideBySide(planOurs, planReference, 60);
const plain = timings(plainPass, 200);
console.log(`[reminders bench] ${taskCount} tasks, ${occurrenceCount} occurrences, ${pending.length} pending ids`);
console.log(`[reminders bench] desiredRequests + diffRequests: ${formatTimings(reconcile)}`);
console.log(`[reminders bench] the same by the reference planning: ${formatTimings(reference)} (${(reference.median / reconcile.median).toFixed(1)}x the median)`);
console.log(`[reminders bench] plain pass over the occurrences: ${formatTimings(plain)}`);
console.log(`[reminders bench] ratio (median): ${(reconcile.median / plain.median).toFixed(1)}x`);

describe("reconcile of 10,000 tasks and 50,000 occurrences", () => {
  bench("desiredRequests + diffRequests", () => {
    planOurs();
  });
  bench("plain pass over the occurrences", () => {
    plainPass();
  });
});
