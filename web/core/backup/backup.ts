// The portable backup document: written for iCloud Drive, read back from there, from a picked
// file and (as the core of the store document) from the data file. A text is either read whole
// into a clean snapshot or refused with one message.

import { is24HourClock, isEnglish, prefersMonthFirst } from "../../locale";
import {
  isDeviceLocalKey,
  isOpenState,
  makeOccurrence,
  makeTask,
  withExplicitFlags,
  type AppState,
  type KvEntry,
  type Occurrence,
  type Task,
} from "../model";
import { isTimeValue } from "../rules/calendar";
import { hasOwn, isPlainObject } from "../shape";
import { readKvEntry, readOccurrence, readTask } from "./readers";
import { backupSummaryTexts, backupTexts } from "./texts";

export const backupSchemaVersion = 2;

/** The name this machine writes as the backup's device. */
export const thisDeviceName = "Mac";

/** Keys in this order. */
export interface BackupDocument {
  schemaVersion: number;
  exportedAt: number;
  deviceName: string;
  tasks: Task[];
  occurrences: Occurrence[];
  kv: KvEntry[];
}

// Bounds of a document, read or written. The data file of a person with 10,000 tasks and 50,000
// occurrences after a few years is about 19 MB; these leave more than three times that. Beyond
// them a document is refused whole, before its text is parsed where the size already tells: the
// page must open within bounded time and memory, and a file it would refuse is never written.
/** In UTF-16 code units, about as many bytes as the JSON holds where it is ASCII. */
export const maxDocumentChars = 64 * 1024 * 1024;
export const maxTasks = 100_000;
export const maxOccurrences = 250_000;

/** Why a document text (a string or pieces of one) is too large to read or write, or null. */
export function documentSizeError(text: { readonly length: number }): string | null {
  return text.length > maxDocumentChars ? backupTexts().tooLarge(maxDocumentChars / (1024 * 1024)) : null;
}

/** Why a document with this many records is too large to read or write, or null. */
export function documentCountError(tasks: number, occurrences: number): string | null {
  if (tasks > maxTasks) return backupTexts().tooManyTasks(tasks, maxTasks);
  if (occurrences > maxOccurrences) return backupTexts().tooManyOccs(occurrences, maxOccurrences);
  return null;
}

export type BackupParseResult = { ok: true; snapshot: BackupDocument } | { ok: false; error: string };

export type BackupStateResult = { ok: true; state: AppState } | { ok: false; error: string };

function copyKv(entries: readonly KvEntry[]): KvEntry[] {
  return entries.map((e) => ({ key: e.key, value: e.value }));
}

/** The settings that belong to this machine never leave it in a backup. */
export function buildBackup(
  tasks: readonly Task[],
  occurrences: readonly Occurrence[],
  kv: readonly KvEntry[],
  exportedAt: number,
  deviceName: string,
): BackupDocument {
  return {
    schemaVersion: backupSchemaVersion,
    exportedAt,
    deviceName,
    tasks: tasks.map(makeTask),
    occurrences: occurrences.map(makeOccurrence),
    kv: copyKv(kv.filter((e) => !isDeviceLocalKey(e.key))),
  };
}

/** Compact JSON: no indentation, no spaces. */
export function stringifyBackup(document: BackupDocument): string {
  return JSON.stringify(document);
}

export function exportBackupText(state: AppState, exportedAt: number): string {
  return stringifyBackup(buildBackup(state.tasks, state.occurrences, state.kv, exportedAt, thisDeviceName));
}

function refuse(error: string): { ok: false; error: string } {
  return { ok: false, error };
}

function hasDuplicateId(records: readonly { id: string }[]): boolean {
  const seen = new Set<string>();
  for (const r of records) {
    if (seen.has(r.id)) return true;
    seen.add(r.id);
  }
  return false;
}

/** The checks of a parsed document root, in their order; the first failure decides. */
export function validateBackupRoot(root: unknown): BackupParseResult {
  const t = backupTexts();
  if (!isPlainObject(root)) return refuse(t.rootNotObject);
  const version = root.schemaVersion;
  if (typeof version !== "number" || !Number.isInteger(version) || version < 1) return refuse(t.noSchema);
  if (version > backupSchemaVersion) return refuse(t.newerVersion(version));
  const exportedAt = root.exportedAt;
  if (!isTimeValue(exportedAt)) return refuse(t.noExportedAt);
  if (!Array.isArray(root.tasks) || !Array.isArray(root.occurrences)) return refuse(t.noLists);
  if (hasOwn(root, "kv") && !Array.isArray(root.kv)) return refuse(t.kvNotArray);
  const tooMany = documentCountError(root.tasks.length, root.occurrences.length);
  if (tooMany !== null) return refuse(tooMany);

  const tasks: Task[] = [];
  for (const [i, value] of root.tasks.entries()) {
    const task = readTask(value);
    if (task === null) return refuse(t.badTask(i + 1));
    tasks.push(task);
  }
  const occurrences: Occurrence[] = [];
  for (const [i, value] of root.occurrences.entries()) {
    const occurrence = readOccurrence(value);
    if (occurrence === null) return refuse(t.badOcc(i + 1));
    occurrences.push(occurrence);
  }
  const kv: KvEntry[] = [];
  for (const value of Array.isArray(root.kv) ? root.kv : []) {
    const entry = readKvEntry(value);
    if (entry === null) return refuse(t.badKv);
    kv.push(entry);
  }
  if (hasDuplicateId(tasks)) return refuse(t.dupTask);
  if (hasDuplicateId(occurrences)) return refuse(t.dupOcc);

  return {
    ok: true,
    snapshot: {
      schemaVersion: version,
      exportedAt,
      deviceName: typeof root.deviceName === "string" ? root.deviceName : "",
      tasks,
      occurrences,
      kv,
    },
  };
}

/** The parsed root, or undefined when the text is not JSON. */
export function parseJsonRoot(text: string): { root: unknown } | undefined {
  try {
    return { root: JSON.parse(text) as unknown };
  } catch {
    return undefined;
  }
}

export function parseBackup(text: string): BackupParseResult {
  const tooLarge = documentSizeError(text);
  if (tooLarge !== null) return refuse(tooLarge);
  const parsed = parseJsonRoot(text);
  if (parsed === undefined) return refuse(backupTexts().notJson);
  return validateBackupRoot(parsed.root);
}

/**
 * What an import starts from: both flags of every occurrence pinned, since its planned
 * notification ids (from which they would otherwise be derived) are emptied.
 */
export function normalizeImport(snapshot: BackupDocument): AppState {
  return {
    tasks: snapshot.tasks,
    occurrences: snapshot.occurrences.map((o) => ({ ...withExplicitFlags(o), waveAlarmIds: [] })),
    kv: snapshot.kv,
  };
}

function snapshotState(snapshot: BackupDocument): AppState {
  return { tasks: snapshot.tasks, occurrences: snapshot.occurrences, kv: snapshot.kv };
}

export function backupToState(text: string): BackupStateResult {
  const result = parseBackup(text);
  return result.ok ? { ok: true, state: snapshotState(result.snapshot) } : result;
}

/** A reader answers a document text, or null when the user cancelled the pick. */
export async function readBackup(reader: () => Promise<string | null>): Promise<BackupParseResult | null> {
  const text = await reader();
  return text === null ? null : parseBackup(text);
}

function summaryLocale(): string {
  if (!isEnglish()) return "zh-CN";
  return prefersMonthFirst() ? "en-US" : "en-GB";
}

/** The export time as the user reads dates and times. */
export function formatExportTime(exportedAt: number): string {
  return new Date(exportedAt).toLocaleString(summaryLocale(), {
    year: "numeric",
    month: "numeric",
    day: "numeric",
    hour: "numeric",
    minute: "2-digit",
    // An hour cycle rather than hour12, which makes some locales write midnight as 24:00.
    hourCycle: is24HourClock() ? "h23" : "h12",
  });
}

/** The line shown before an import or restore asks for confirmation. */
export function backupSummary(document: BackupDocument): string {
  const live = document.tasks.filter((t) => t.deletedAt === null);
  const liveIds = new Set(live.map((t) => t.id));
  const open = document.occurrences.filter((o) => liveIds.has(o.taskId) && isOpenState(o.state)).length;
  const texts = backupSummaryTexts();
  return texts.summary({
    device: document.deviceName === "" ? texts.unknownDevice : document.deviceName,
    time: formatExportTime(document.exportedAt),
    tasks: live.length,
    open,
  });
}
