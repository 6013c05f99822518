// The page's side of a large pull (bench/sync/inbox.ts): the inbox's JSON text read as the
// bridge script reads a bulk answer, the items checked, merged in the orchestrator's slices,
// saved through the store (the data file's text built and handed to a fake write command) and
// acknowledged (the items' text built), then the refresh that follows a pull that applied
// records. The orchestrator, store and native wrappers are the application's own; only the
// transport below them and the notifier are fakes that answer at once.
//
// A probe turns the event loop all the while: its longest wait is the longest time the page
// held its main thread, which is how long a command that must answer at once could wait. Beside
// it, the plain reference: JSON.parse of the same inbox text.
//
// Usage (bundled by bench/sync/run.sh): node apply.mjs [rounds]; prints each round and the medians.

import type { AppState } from "../../web/core/model";
import type { Notifier } from "../../web/core/ops";
import { setTransport } from "../../web/framework";
import * as native from "../../web/native";
import { inboxPageSize } from "../../web/native/sync";
import { createAppStore } from "../../web/store/store";
import { createSyncOrchestrator, pageSlicer, type SyncStorePort } from "../../web/sync/orchestrator";
import type { TimerPort } from "../../web/sync/timeout";
import { buildStoreDocument } from "../../web/core/backup";
import { benchSync } from "../startup/data-file";
import { firstScenario, syncedScenario, type Scenario } from "./inbox";

const rounds = Number(process.argv[2] ?? 5);
if (!Number.isInteger(rounds) || rounds < 1) {
  console.error("usage: apply.mjs [rounds, at least 1]");
  process.exit(2);
}

/** Named moments of a round, to tell which steps a long wait held. */
let marks: { at: number; what: string }[] = [];
const mark = (what: string): void => void marks.push({ at: performance.now(), what });

/** A native answer arrives later, in a task of its own, as the host's replies do. */
const later = <T>(fn: () => T): Promise<T> => new Promise((resolve) => setImmediate(() => resolve(fn())));

// The inbox's pages as the host answers them, by offset, made before the round is timed; a read
// that reaches the end leaves the inbox empty, as the acknowledgement after it would.
let inboxPages = new Map<number, string>();
function installTransport(): void {
  setTransport({
    invoke(cmd, args, bulk) {
      mark(`send ${cmd}`);
      // The bridge script: a message is one JSON text; a bulk call sends its text as it is.
      if (bulk === undefined) JSON.stringify({ cmd, args });
      if (cmd === "sync_peek_inbox") {
        const { offset } = args as { offset: number };
        const text = inboxPages.get(offset) ?? "[]";
        if (!inboxPages.has(offset + inboxPageSize)) inboxPages = new Map();
        return later(() => {
          mark("inbox answer");
          return JSON.parse(text) as unknown;
        });
      }
      if (cmd === "sync_start") return later(() => ({ ok: true, supported: true, signedIn: true }));
      if (cmd === "sync_status") return later(() => ({ supported: true, started: true, signedIn: true, fullUploadNeeded: null }));
      return later(() => ({ ok: true }));
    },
    listen: () => 0,
    unlisten: () => {},
  });
}

// The reminder agent's answers are native answers too: each comes in a task of its own.
const notifier: Notifier = {
  schedule: () => later(() => []),
  cancel: () => later(() => {}),
  cancelOcc: () => later(() => {}),
  pending: () => {
    mark("send notif_pending");
    return later(() => []);
  },
};

interface Round {
  /** From the remote-change event to the end of the refresh after the pull. */
  total: number;
  /** From the event to the acknowledgement sent. */
  apply: number;
  /** The page's turns the work took. */
  pauses: number;
  /** The longest the event loop waited, and the steps in that wait. */
  stall: number;
  stallSteps: string;
  applied: number;
}

async function round(scenario: Scenario, now: number): Promise<Round> {
  const documentText = scenario.state === null ? null : buildStoreDocument(scenario.state, benchSync(scenario.state, now), now);
  const store = createAppStore({
    storeRead: async () => documentText,
    storeWrite: native.storeWriteDocument,
    storeSaveAside: async () => null,
    notifier,
    notifDrainActions: async () => [],
    icloudWrite: async () => 0,
    clock: () => Date.now(),
    newId: () => "00000000-0000-4000-8000-000000000000",
    logError: (...args) => console.error(...args),
  });
  await store.loadStore();
  // The orchestrator's turns between slices are its only zero-delay timers.
  let pauses = 0;
  const timers: TimerPort = {
    setTimeout(handler, ms) {
      if (ms === 0) pauses++;
      return setTimeout(handler, ms);
    },
    clearTimeout: (id) => clearTimeout(id as ReturnType<typeof setTimeout>),
  };
  let applied = 0;
  let acked = 0;
  const port: SyncStorePort = {
    ...store,
    async persistState(state: AppState, sync, slicer) {
      mark("save");
      await store.persistState(state, sync, slicer);
    },
  };
  const orchestrator = createSyncOrchestrator({
    native: {
      ...native,
      syncPeekInbox: async () => {
        const items = await native.syncPeekInbox();
        mark("items checked");
        return items;
      },
      syncAckInbox: async (items) => {
        mark("ack");
        applied = items.length;
        // As the application wires it.
        await native.syncAckInbox(items, pageSlicer(timers));
        acked = performance.now();
      },
      syncEnqueue: (items) => native.syncEnqueue(items, pageSlicer(timers)),
      cancelOcc: (ids) => native.nativeNotifier.cancelOcc(ids),
      onRemoteChange: () => () => {},
    },
    store: port,
    clock: () => Date.now(),
    logError: (...args) => console.error(...args),
    timers,
  });
  await orchestrator.setupSync();
  // Let the start's own upload and pull end first.
  await new Promise((resolve) => setTimeout(resolve, 50));
  pauses = 0;

  marks = [];
  inboxPages = new Map();
  for (let offset = 0; offset < scenario.items.length; offset += inboxPageSize) {
    inboxPages.set(offset, JSON.stringify(scenario.items.slice(offset, offset + inboxPageSize)));
  }
  let stall = 0;
  let stallFrom = 0;
  let last = performance.now();
  let probing = true;
  const probe = () => {
    const t = performance.now();
    if (t - last > stall) {
      stall = t - last;
      stallFrom = last;
    }
    last = t;
    if (probing) setImmediate(probe);
  };
  setImmediate(probe);
  const t0 = performance.now();
  await orchestrator.pullAndRefresh();
  const t1 = performance.now();
  probing = false;
  await new Promise((resolve) => setImmediate(resolve));
  const within = marks.filter((m) => m.at >= stallFrom && m.at <= stallFrom + stall).map((m) => m.what);
  const before = marks.filter((m) => m.at < stallFrom).at(-1)?.what ?? "start";
  return {
    total: t1 - t0,
    apply: acked - t0,
    pauses,
    stall,
    stallSteps: [`after ${before}`, ...within].join(", "),
    applied,
  };
}

function parseAlone(scenario: Scenario): number {
  const text = JSON.stringify(scenario.items);
  const t0 = performance.now();
  JSON.parse(text);
  return performance.now() - t0;
}

const median = (xs: number[]): number => [...xs].sort((a, b) => a - b)[Math.floor((xs.length - 1) / 2)]!;
const ms = (x: number): string => `${x.toFixed(1)} ms`;
const tag = "[sync apply]";

installTransport();
const now = Date.now();
for (const scenario of [syncedScenario(now), firstScenario(now)]) {
  const runs: Round[] = [];
  const parses: number[] = [];
  for (let i = 0; i < rounds; i++) {
    const r = await round(scenario, now);
    parses.push(parseAlone(scenario));
    runs.push(r);
    console.log(
      `${tag} ${scenario.name}, round ${i + 1}: apply ${ms(r.apply)}, with the refresh ${ms(r.total)}; ` +
        `${r.pauses} turns; longest stall ${ms(r.stall)} (${r.stallSteps})`,
    );
  }
  const size = (JSON.stringify(scenario.items).length / 1e6).toFixed(1);
  console.log(
    `${tag} ${scenario.name}: ${scenario.items.length} items (${size} MB), median of ${rounds}: ` +
      `apply ${ms(median(runs.map((r) => r.apply)))}, with the refresh ${ms(median(runs.map((r) => r.total)))}, ` +
      `longest main-thread stall ${ms(median(runs.map((r) => r.stall)))}; ` +
      `JSON.parse of the inbox text alone ${ms(median(parses))}`,
  );
}
