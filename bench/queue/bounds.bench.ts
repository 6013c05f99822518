// How to run (from web/): npx vitest bench --run ../bench/store-queue/bounds.bench.ts
//
// Data files at and beyond the bounds the page accepts (64 MB of text, 100,000 tasks, 250,000
// occurrences), opened through the store: how long until the window has its data or its notice,
// and how much the heap grew (right after, and what stays). Beyond the bounds nothing is written.
//   - at the bound: the 10,000 tasks of the store benchmarks with as many occurrences as fit
//     under 64 MB;
//   - 1,000,000 occurrences as short as an occurrence can be written, just under 64 MB of text:
//     parsed, then refused by their number;
//   - 1,000,000 occurrences of ordinary size (about 300 MB): refused by the size alone.

import v8 from "node:v8";
import vm from "node:vm";
import { bench } from "vitest";
import { buildStoreDocument, maxDocumentChars } from "../../web/core/backup";
import type { AppState } from "../../web/core/model";
import type { Notifier } from "../../web/core/ops";
import { createAppStore } from "../../web/store/store";
import { fillSyncMeta, freshSyncState, seedOutbox } from "../../web/sync/state";
import { now, state } from "./data";

const notifier: Notifier = { schedule: async () => [], cancel: async () => {}, cancelOcc: async () => {}, pending: async () => [] };
v8.setFlagsFromString("--expose-gc");
const gc = vm.runInNewContext("gc") as () => void;
const heapMb = (): number => process.memoryUsage().heapUsed / 2 ** 20;
const mb = (x: number): string => `${Math.max(0, x).toFixed(0)} MB`;

function atTheBound(): string {
  let count = 250_000;
  for (;;) {
    const occurrences = Array.from({ length: count }, (_, i) => ({ ...state.occurrences[i % state.occurrences.length]!, id: `occ-${i}` }));
    const big: AppState = { ...state, occurrences };
    const sync = { ...seedOutbox(big, fillSyncMeta(big, freshSyncState("device"), now)), outbox: [] };
    const text = buildStoreDocument(big, sync, now);
    if (text.length <= maxDocumentChars) return text;
    count -= 5_000;
  }
}

function shortestMillion(): string {
  // Even a valid occurrence is longer than 64 characters, so a million of them never fit; these
  // share one id, which the count refuses before the ids would be compared.
  const one = '{"id":"a","taskId":"b","plannedAt":0,"alertAt":0,"state":"noted"}';
  return `{"schemaVersion":2,"exportedAt":0,"tasks":[],"occurrences":[${new Array(1_000_000).fill(one).join(",")}]}`;
}

function ordinaryMillion(): string {
  const one = JSON.stringify(state.occurrences[0]);
  return `{"schemaVersion":2,"exportedAt":0,"tasks":[],"occurrences":[${new Array(1_000_000).fill(one).join(",")}]}`;
}

async function open(name: string, text: string): Promise<void> {
  let writes = 0;
  const store = createAppStore({
    storeRead: async () => text,
    storeWrite: async () => void writes++,
    storeSaveAside: async () => null,
    notifier,
    notifDrainActions: async () => [],
    icloudWrite: async () => 0,
    clock: () => now,
    newId: () => "00000000-0000-4000-8000-000000000000",
    logError: () => {},
  });
  gc();
  const before = heapMb();
  const t0 = performance.now();
  await store.loadStore();
  const took = performance.now() - t0;
  const after = heapMb();
  gc();
  const kept = heapMb();
  await store.ActionRunner(async (s) => ({ state: s, warnings: [], changed: false }));
  const { state: loaded, loadError } = store.getSnapshot();
  const outcome = loaded !== null ? `loaded ${loaded.occurrences.length} occurrences` : `refused: ${loadError}`;
  console.log(
    `[bounds bench] ${name}: ${(text.length / 2 ** 20).toFixed(1)} MB, ${outcome} in ${took.toFixed(0)} ms; ` +
      `heap +${mb(after - before)} right after, +${mb(kept - before)} kept; ${writes} writes`,
  );
}

await open("1,000,000 ordinary occurrences", ordinaryMillion());
await open("at the bound", atTheBound());
await open("1,000,000 occurrences of the shortest form", shortestMillion());

bench("noop", () => {});
