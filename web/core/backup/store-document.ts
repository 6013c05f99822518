// The content of the local data file: a backup document that keeps every setting, the
// device-local ones included, followed by the sync bookkeeping.

import { makeOccurrence, makeTask, type AppState } from "../model";
import { hasOwn, isPlainObject } from "../shape";
import { backupSchemaVersion, parseJsonRoot, thisDeviceName, validateBackupRoot } from "./backup";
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

// Records are never changed in place, so the text of a record, once written, stays its text.
// Keeping it per record object means a save after one change serialises one record, not all.
const recordTexts = new WeakMap<object, string>();

function recordText<T extends object>(record: T, canonical: (record: T) => unknown): string {
  let text = recordTexts.get(record);
  if (text === undefined) {
    text = JSON.stringify(canonical(record));
    recordTexts.set(record, text);
  }
  return text;
}

function listText<T extends object>(records: readonly T[], canonical: (record: T) => unknown): string {
  return `[${records.map((r) => recordText(r, canonical)).join(",")}]`;
}

/**
 * Everything of the data file's text after its first three keys: the records, the settings and
 * the sync section, exactly as JSON.stringify writes them. The store compares this text with
 * the one it wrote last, so an unchanged run writes nothing.
 */
export function storeDocumentBody(state: AppState, sync: SyncState): string {
  const tasks = listText(state.tasks, makeTask);
  const occurrences = listText(state.occurrences, makeOccurrence);
  const kv = JSON.stringify(state.kv.map((e) => ({ key: e.key, value: e.value })));
  return `"tasks":${tasks},"occurrences":${occurrences},"kv":${kv},"sync":${JSON.stringify(sync)}`;
}

/** The compact JSON text of the data file around a body from `storeDocumentBody`. */
export function storeDocumentText(body: string, exportedAt: number): string {
  const head = JSON.stringify({ schemaVersion: backupSchemaVersion, exportedAt, deviceName: thisDeviceName });
  return `${head.slice(0, -1)},${body}}`;
}

/** The compact JSON text of the data file. */
export function buildStoreDocument(state: AppState, sync: SyncState, exportedAt: number): string {
  return storeDocumentText(storeDocumentBody(state, sync), exportedAt);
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
