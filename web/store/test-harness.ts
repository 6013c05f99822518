// A store over fake native commands: a data file in memory, a notifier that accepts everything,
// a clock that the test moves.

import { vi } from "vitest";
import { buildStoreDocument } from "../core/backup";
import type { AppState } from "../core/model";
import type { Notifier } from "../core/ops";
import type { DrainedNotifAction } from "../native/types";
import { occ, task } from "../reminders/test-fixtures";
import { freshSyncState } from "../sync/state";
import { createAppStore, type StoreDeps } from "./store";

export interface Harness {
  deps: StoreDeps;
  written: string[];
  drained: DrainedNotifAction[];
  file: { text: string | null };
  failWrite: { error: string | null };
  events: [string, unknown][];
  time: { t: number };
}

export function harness(fileText: string | null): Harness {
  const written: string[] = [];
  const file = { text: fileText };
  const failWrite = { error: null as string | null };
  const drained: DrainedNotifAction[] = [];
  const time = { t: 1_000_000 };
  let ids = 0;
  const notifier: Notifier = { schedule: async () => [], cancel: async () => {}, cancelOcc: async () => {}, pending: async () => [] };
  const deps: StoreDeps = {
    storeRead: async () => file.text,
    storeWrite: async (content) => {
      if (failWrite.error !== null) throw failWrite.error;
      written.push(content.text());
      file.text = content.text();
    },
    storeSaveAside: async () => (file.text === null ? null : "/data/aside.json"),
    notifier,
    notifDrainActions: vi.fn(async () => drained.splice(0)),
    icloudWrite: async () => 1,
    clock: () => (time.t += 1000),
    newId: () => `00000000-0000-4000-8000-00000000000${++ids}`,
    logError: vi.fn(),
  };
  return { deps, written, drained, file, failWrite, events: [], time };
}

export const data: AppState = { tasks: [task("t1")], occurrences: [occ("o1", "t1", 5_000_000), occ("o2", "t1", 6_000_000)], kv: [] };
export const savedFile = (s: AppState = data) => buildStoreDocument(s, { ...freshSyncState("dev"), seeded: true }, 1);

export async function loadedStore(fileText: string | null = savedFile()) {
  const h = harness(fileText);
  const store = createAppStore(h.deps);
  store.connect({ trackEvent: (name, d) => h.events.push([name, d]) });
  await store.loadStore();
  return { h, store };
}

