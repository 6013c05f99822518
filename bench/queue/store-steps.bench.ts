// How to run (from web/): npx vitest bench --run ../bench/store-queue/store-steps.bench.ts
//
// The page's own part of one action at 10,000 tasks and 50,000 occurrences, the operation and
// the host's write excluded, step by step: recording the change for sync, deciding whether the
// data file must be written, and building its text. Three kinds of action: a record changed in
// place (complete), two records changed (delete: the task and its occurrence), records added at
// the end (a new task with its occurrence); each on a data set that has synced before (empty
// outbox) and on one that never synced (the outbox holds every record). Beside them: loading the
// data file and the first refresh after it, through the store, with an operation that changes
// nothing.

import { bench, describe } from "vitest";
import { buildStoreDocument, sameStoreContent, type StoreContent } from "../../web/core/backup";
import type { AppState } from "../../web/core/model";
import { completeOccurrence, deleteOccurrence, type ActionContext, type Notifier } from "../../web/core/ops";
import { createAppStore } from "../../web/store/store";
import { recordLocalChanges, type SyncState } from "../../web/sync/state";
import { documentText, now, occurrenceCount, state, sync, taskCount, unsyncedSync } from "./data";

const notifier: Notifier = { schedule: async () => [], cancel: async () => {}, cancelOcc: async () => {}, pending: async () => [] };
const ctx = (t: number): ActionContext => ({ notifier, now: t, newId: () => `new-${t}` });

const median = (samples: number[]): number => [...samples].sort((a, b) => a - b)[Math.floor(samples.length / 2)]!;
const ms = (x: number): string => `${x.toFixed(2)} ms`;

type Kind = "complete" | "delete" | "create";
const scheduled = state.occurrences.filter((o) => o.state === "scheduled").map((o) => o.id);

async function operate(kind: Kind, s: AppState, i: number): Promise<AppState> {
  if (kind === "complete") return (await completeOccurrence(s, scheduled[i]!, ctx(now + i))).state;
  if (kind === "delete") return (await deleteOccurrence(s, scheduled[i]!, ctx(now + i))).state;
  const task = { ...s.tasks[0]!, id: `new-task-${i}`, title: `new ${i}`, createdAt: now + i };
  const occurrence = { ...s.occurrences[0]!, id: `new-occ-${i}`, taskId: task.id, state: "scheduled" as const };
  return { ...s, tasks: [...s.tasks, task], occurrences: [...s.occurrences, occurrence] };
}

interface Steps {
  record: number;
  decide: number;
  build: number;
}

/** The store's steps after each of `runs` actions of one kind, as persistState takes them. */
async function steps(kind: Kind, startSync: SyncState, runs: number): Promise<Steps> {
  let written: StoreContent = { state, sync: startSync };
  // The file's text once before, as after the first save of a session.
  buildStoreDocument(state, startSync, now);
  const record: number[] = [];
  const decide: number[] = [];
  const build: number[] = [];
  for (let i = 0; i < runs; i++) {
    const next = await operate(kind, written.state, i);
    const t0 = performance.now();
    const changes = recordLocalChanges(written.state, next, written.sync, now + i);
    const t1 = performance.now();
    const content = { state: next, sync: changes.sync };
    if (sameStoreContent(content, written)) throw new Error("nothing to write");
    const t2 = performance.now();
    const text = buildStoreDocument(next, changes.sync, now + i);
    // The write command reads every character: make the text one flat string as it would.
    text.charCodeAt(text.length >> 1);
    const t3 = performance.now();
    record.push(t1 - t0);
    decide.push(t2 - t1);
    build.push(t3 - t2);
    written = content;
  }
  return { record: median(record), decide: median(decide), build: median(build) };
}

async function loadAndFirstRefresh(runs: number): Promise<{ load: number; refresh: number }> {
  const load: number[] = [];
  const refresh: number[] = [];
  for (let i = 0; i < runs; i++) {
    let writes = 0;
    const store = createAppStore({
      storeRead: async () => documentText,
      storeWrite: async () => void writes++,
      storeSaveAside: async () => null,
      notifier,
      notifDrainActions: async () => [],
      icloudWrite: async () => 0,
      clock: () => now,
      newId: () => "00000000-0000-4000-8000-000000000000",
      logError: () => {},
    });
    const t0 = performance.now();
    await store.loadStore();
    const t1 = performance.now();
    await store.ActionRunner(async (s) => ({ state: s, warnings: [], changed: false }));
    const t2 = performance.now();
    if (writes !== 0) throw new Error("the first refresh wrote");
    load.push(t1 - t0);
    refresh.push(t2 - t1);
  }
  return { load: median(load), refresh: median(refresh) };
}

const tag = "[store-steps bench]";
console.log(`${tag} ${taskCount} tasks, ${occurrenceCount} occurrences, document ${(documentText.length / 1e6).toFixed(2)} MB`);
for (const [name, start] of [
  ["synced before", sync],
  ["never synced", unsyncedSync],
] as const) {
  for (const kind of ["complete", "delete", "create"] as const) {
    const r = await steps(kind, start, 25);
    console.log(`${tag} ${name}, ${kind}: record ${ms(r.record)}, decide ${ms(r.decide)}, build ${ms(r.build)} (median of 25)`);
  }
}
const first = await loadAndFirstRefresh(5);
console.log(`${tag} loadStore ${ms(first.load)}, first refresh after it ${ms(first.refresh)} (median of 5)`);

describe("the page's part of one action at 10,000 tasks and 50,000 occurrences", () => {
  let i = 0;
  let current: StoreContent = { state, sync };
  bench("record, decide and build after one complete", async () => {
    const next = await operate("complete", current.state, i++ % scheduled.length);
    const changes = recordLocalChanges(current.state, next, current.sync, now + i);
    const content = { state: next, sync: changes.sync };
    if (!sameStoreContent(content, current)) buildStoreDocument(next, changes.sync, now + i).charCodeAt(0);
    current = content;
  });
});
