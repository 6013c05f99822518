// How to run (from web/): npx vitest bench --run ../bench/queue
//
// One user action at 10,000 tasks and 50,000 occurrences, as the store runs it: the serial
// queue, the operation (completing one occurrence), change recording for sync, the comparison
// with the last write, the document build and the `store_write` call through a transport that
// encodes the message as the host's bridge script does. Beside it: JSON.stringify of the same
// document alone, the least any save of the whole document costs.

import { bench, describe } from "vitest";
import { completeOccurrence } from "../../web/core/ops";
import { setTransport } from "../../web/framework";
import type { Notifier } from "../../web/core/ops";
import { storeWriteDocument } from "../../web/native";
import { createAppStore } from "../../web/store/store";
import { documentText, now, occurrenceCount, state, taskCount } from "./data";

let written = 0;
setTransport({
  // What the bridge script does with every command: the rest of the arguments as one JSON
  // envelope, a bulk argument (the data file's bytes) as the body as it is; one reply parsed.
  async invoke(cmd, args, bulk) {
    const rest: Record<string, unknown> = { ...args };
    if (typeof bulk === "string") {
      const body = rest[bulk] as string | Uint8Array;
      written += body.length;
      delete rest[bulk];
    }
    written += JSON.stringify({ cmd, args: rest }).length;
    return (JSON.parse('{"ok":true,"value":null}') as { value: unknown }).value;
  },
  listen: () => 0,
  unlisten: () => {},
});

const notifier: Notifier = { schedule: async () => [], cancel: async () => {}, cancelOcc: async () => {}, pending: async () => [] };
let clock = now;
const store = createAppStore({
  storeRead: async () => documentText,
  storeWrite: storeWriteDocument,
  storeSaveAside: async () => null,
  notifier,
  notifDrainActions: async () => [],
  icloudWrite: async () => 0,
  clock: () => (clock += 1),
  newId: () => "00000000-0000-4000-8000-000000000000",
  logError: () => {},
});
await store.loadStore();

const scheduled = state.occurrences.filter((o) => o.state === "scheduled").map((o) => o.id);
let next = 0;

async function completeOne(): Promise<void> {
  const id = scheduled[next++ % scheduled.length] as string;
  const ok = await store.ActionRunner((s, ctx) => completeOccurrence(s, id, ctx));
  if (!ok) throw new Error(`complete failed: ${store.getSnapshot().notices.at(-1)?.text}`);
}

function stringifyAlone(): number {
  return JSON.stringify({ schemaVersion: 2, exportedAt: now, deviceName: "Mac", ...store.currentState(), sync: store.currentSync() }).length;
}

interface Timing {
  median: number;
  p95: number;
  worst: number;
}

async function timings(fn: () => unknown, runs: number): Promise<Timing> {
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

const action = await timings(completeOne, 60);
const alone = await timings(stringifyAlone, 60);
const fmt = (t: Timing) => `median ${t.median.toFixed(2)} ms, p95 ${t.p95.toFixed(2)} ms, worst ${t.worst.toFixed(2)} ms`;
console.log(`[store-queue bench] ${taskCount} tasks, ${occurrenceCount} occurrences, document ${(documentText.length / 1e6).toFixed(2)} MB`);
console.log(`[store-queue bench] one complete through the queue, runner and store_write: ${fmt(action)}`);
console.log(`[store-queue bench] JSON.stringify of the same document alone: ${fmt(alone)}`);
console.log(`[store-queue bench] ratio (median): ${(action.median / alone.median).toFixed(2)}x; ${(written / 1e6).toFixed(0)} MB sent`);

describe("one action at 10,000 tasks and 50,000 occurrences", () => {
  bench("complete through the store", async () => {
    await completeOne();
  });
  bench("JSON.stringify of the document alone", () => {
    stringifyAlone();
  });
});
