// The content of the local data file: a backup document that keeps every setting, the
// device-local ones included, followed by the sync bookkeeping.

import type { AppState } from "../model";
import { buildBackup, parseJsonRoot, thisDeviceName, validateBackupRoot } from "./backup";
import { hasOwn, isPlainObject } from "../shape";
import { readSyncState, type SyncState } from "./sync-section";
import { backupTexts } from "./texts";

export interface StoreDocument {
  schemaVersion: number;
  exportedAt: number;
  deviceName: string;
  tasks: AppState["tasks"];
  occurrences: AppState["occurrences"];
  kv: AppState["kv"];
  sync: SyncState;
}

/** null: the file had no sync section; "invalid": it had one that could not be read. */
export type StoredSync = SyncState | null | "invalid";

export type StoreReadResult = { ok: true; state: AppState; sync: StoredSync } | { ok: false; error: string };

/** The compact JSON text of the data file. */
export function buildStoreDocument(state: AppState, sync: SyncState, exportedAt: number): string {
  const backup = buildBackup(state.tasks, state.occurrences, [], exportedAt, thisDeviceName);
  const document: StoreDocument = {
    ...backup,
    kv: state.kv.map((e) => ({ key: e.key, value: e.value })),
    sync,
  };
  return JSON.stringify(document);
}

/** The data file passes the same validation as a backup; its sync section is read on its own. */
export function readStoreDocument(text: string): StoreReadResult {
  const parsed = parseJsonRoot(text);
  if (parsed === undefined) return { ok: false, error: backupTexts().notJson };
  const result = validateBackupRoot(parsed.root);
  if (!result.ok) return result;
  const { snapshot } = result;
  const root = parsed.root as Record<string, unknown>;
  let sync: StoredSync = null;
  if (isPlainObject(root) && hasOwn(root, "sync")) sync = readSyncState(root.sync) ?? "invalid";
  return { ok: true, state: { tasks: snapshot.tasks, occurrences: snapshot.occurrences, kv: snapshot.kv }, sync };
}
