// The reconcile benchmark outside vitest: bench/reminders/run.sh bundles this file and runs it
// in plain node, so the figure does not depend on the test runner's transform or hooks.
// Prints the timings of the reconcile beside the straightforward planning the tests keep as
// their reference, and checks once that both answer the same.

import { desiredRequests } from "../../web/reminders/desired";
import { diffRequests } from "../../web/reminders/diff";
import { referenceDesiredRequests, referenceDiffRequests } from "../../web/reminders/reference-plan.test-oracle";
import { buildState, formatTimings, now, occurrenceCount, pendingOf, taskCount, timings, timingsSideBySide } from "./scenario";

const runs = Number(process.argv[2] ?? 60);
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

const ours = JSON.stringify(diffRequests(desiredRequests(state, now), pending, now));
const theirs = JSON.stringify(referenceDiffRequests(referenceDesiredRequests(state, now), pending, now));
if (ours !== theirs) {
  console.error("[reminders] the reconcile and the reference planning disagree");
  process.exit(1);
}

if (process.env.RECONCILE_ONLY === "1") {
  // For a profile of the reconcile alone.
  console.log(`[reminders] reconcile: ${formatTimings(timings(reconcileWork, runs))}`);
} else {
  const [reconcile, reference] = timingsSideBySide(reconcileWork, referenceWork, runs);
  console.log(`[reminders] ${taskCount} tasks, ${occurrenceCount} occurrences, ${pending.length} pending ids, ${runs} runs`);
  console.log(`[reminders] desiredRequests + diffRequests: ${formatTimings(reconcile)}`);
  console.log(`[reminders] reference planning: ${formatTimings(reference)} (${(reference.median / reconcile.median).toFixed(1)}x the median)`);
}
