// The content of the local data file: a backup document that keeps every setting, the
// device-local ones included, followed by the sync bookkeeping.

import { IdMap } from "../id-map";
import { KeptText, PieceText, type Piece } from "../piece-text";
import { runAtOnce, type Slices } from "../slices";
import { makeOccurrence, makeTask, occurrenceKeys, type AppState, type Occurrence, type Task } from "../model";
import { hasOwn, isPlainObject } from "../shape";
import { backupSchemaVersion, documentSizeError, parseJsonRoot, thisDeviceName, validateBackupRoot } from "./backup";
import { readSyncState, type OutboxEntry, type SyncState } from "./sync-section";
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
// The lists are written in segments of consecutive records whose text is kept, keyed by their
// first record: a save after one change writes one segment anew and reuses the others, and a
// record added, moved or removed disturbs only the segment around it.
const segmentSize = 256;

interface ListSegment<T> {
  records: readonly T[];
  kept: KeptText;
}

class ListTexts<T extends object> {
  private readonly segments = new WeakMap<T, ListSegment<T>>();

  /**
   * `keys`, when given, are the canonical keys of a record that holds no objects: a run of them
   * is then written by one `JSON.stringify` with the keys as its list, which gives the same text
   * without a copy and a string per record. The first save after start writes every record
   * (50,000 occurrences), and those copies were most of the garbage it left.
   */
  constructor(
    private readonly canonical: (record: T) => unknown,
    private readonly keys?: readonly string[],
  ) {}

  /**
   * The kept segment that starts at `i` and still holds exactly the records there. One that no
   * longer does is dropped: it would keep records that left the list, and its text, alive.
   */
  private keptAt(records: readonly T[], i: number): ListSegment<T> | undefined {
    const first = records[i]!;
    const segment = this.segments.get(first);
    if (segment === undefined) return undefined;
    let holds = i + segment.records.length <= records.length;
    for (let k = 0; holds && k < segment.records.length; k++) holds = segment.records[k] === records[i + k];
    if (holds) return segment;
    this.segments.delete(first);
    return undefined;
  }

  recordText(record: T): string {
    return JSON.stringify(this.canonical(record));
  }

  /** The records' texts joined by commas. */
  private runText(records: readonly T[]): string {
    if (this.keys === undefined) return records.map((r) => this.recordText(r)).join(",");
    return JSON.stringify(records, this.keys as string[]).slice(1, -1);
  }

  /** Appends the list's JSON text to `out` in pieces: joined, exactly `JSON.stringify(records.map(canonical))`. */
  write(records: readonly T[], out: Piece[]): void {
    runAtOnce(this.writing(records, out));
  }

  /** `write`, pausing after every segment that had to be made. */
  *writing(records: readonly T[], out: Piece[]): Slices<void> {
    const parts: ListSegment<T>[] = [];
    // The last part, when it is a segment short enough to take the records that follow.
    let open: { start: number; segment: ListSegment<T> } | null = null;
    let i = 0;
    while (i < records.length) {
      const kept = this.keptAt(records, i);
      if (kept !== undefined) {
        parts.push(kept);
        open = kept.records.length < segmentSize ? { start: i, segment: kept } : null;
        i += kept.records.length;
        continue;
      }
      // New records run until a kept segment begins or the segment is full; a short segment
      // just before them takes them in, so records added one at a time do not leave a trail of
      // tiny segments.
      const start = open?.start ?? i;
      let end = i + 1;
      while (end < records.length && end - start < segmentSize && this.keptAt(records, end) === undefined) end++;
      let text = this.runText(records.slice(i, end));
      if (open !== null) {
        parts.pop();
        text = `${open.segment.kept.text},${text}`;
      }
      const segment = { records: records.slice(start, end), kept: new KeptText(text) };
      this.segments.set(records[start]!, segment);
      parts.push(segment);
      open = segment.records.length < segmentSize ? { start, segment } : null;
      i = end;
      yield;
    }
    out.push("[");
    parts.forEach((part, k) => (k === 0 ? out.push(part.kept) : out.push(",", part.kept)));
    out.push("]");
  }

  /** Whether the two lists have the same text, serialising only records that are not shared. */
  same(a: readonly T[], b: readonly T[]): boolean {
    if (a === b) return true;
    if (a.length !== b.length) return false;
    for (let i = 0; i < a.length; i++) {
      const x = a[i]!;
      const y = b[i]!;
      if (x !== y && this.recordText(x) !== this.recordText(y)) return false;
    }
    return true;
  }
}

const taskTexts = new ListTexts<Task>(makeTask);
const occurrenceTexts = new ListTexts<Occurrence>(makeOccurrence, occurrenceKeys);
const outboxTexts = new ListTexts<OutboxEntry>((entry) => entry);

const kvText = (kv: AppState["kv"]): string => JSON.stringify(kv.map((e) => ({ key: e.key, value: e.value })));

const syncKeys = ["deviceId", "lastStamp", "tasks", "occurrences", "tombstones", "outbox", "seeded"];

/** A section with exactly its keys in their order and values of their types, as every writer makes it. */
function isOrderly(sync: SyncState): boolean {
  const keys = Object.keys(sync);
  return (
    keys.length === syncKeys.length &&
    keys.every((key, i) => key === syncKeys[i]) &&
    typeof sync.deviceId === "string" &&
    typeof sync.lastStamp === "number" &&
    sync.tasks instanceof IdMap &&
    sync.occurrences instanceof IdMap &&
    sync.tombstones instanceof IdMap &&
    Array.isArray(sync.outbox) &&
    typeof sync.seeded === "boolean"
  );
}

/** Appends exactly `JSON.stringify(sync)` to `out`, from the kept texts of the maps and the outbox. */
function* writingSync(sync: SyncState, out: Piece[]): Slices<void> {
  if (!isOrderly(sync)) {
    out.push(JSON.stringify(sync));
    return;
  }
  out.push(`{"deviceId":${JSON.stringify(sync.deviceId)},"lastStamp":${JSON.stringify(sync.lastStamp)},"tasks":`);
  yield* sync.tasks.writingJson(out);
  out.push(',"occurrences":');
  yield* sync.occurrences.writingJson(out);
  out.push(',"tombstones":');
  yield* sync.tombstones.writingJson(out);
  out.push(',"outbox":');
  yield* outboxTexts.writing(sync.outbox, out);
  out.push(`,"seeded":${JSON.stringify(sync.seeded)}}`);
}

const syncText = (sync: SyncState): string => {
  const out: Piece[] = [];
  runAtOnce(writingSync(sync, out));
  return new PieceText(out).text();
};

function sameSync(a: SyncState, b: SyncState): boolean {
  if (a === b) return true;
  if (!isOrderly(a) || !isOrderly(b)) return syncText(a) === syncText(b);
  // The text joins the values' texts between fixed keys, so it is the same exactly when every
  // value's text is.
  return (
    a.deviceId === b.deviceId &&
    JSON.stringify(a.lastStamp) === JSON.stringify(b.lastStamp) &&
    a.seeded === b.seeded &&
    IdMap.sameText(a.tasks, b.tasks) &&
    IdMap.sameText(a.occurrences, b.occurrences) &&
    IdMap.sameText(a.tombstones, b.tombstones) &&
    outboxTexts.same(a.outbox, b.outbox)
  );
}

/** What the data file holds besides its first three keys. */
export interface StoreContent {
  state: AppState;
  sync: SyncState;
}

/**
 * Whether two contents give the same text, decided as comparing their texts would, without
 * writing them: lists and maps shared between the two are passed over, and only records that
 * are not the same object are serialised. The store writes only when this is false.
 */
export function sameStoreContent(a: StoreContent, b: StoreContent): boolean {
  return (
    taskTexts.same(a.state.tasks, b.state.tasks) &&
    occurrenceTexts.same(a.state.occurrences, b.state.occurrences) &&
    (a.state.kv === b.state.kv || kvText(a.state.kv) === kvText(b.state.kv)) &&
    sameSync(a.sync, b.sync)
  );
}

/** The compact JSON text of the data file. */
export function buildStoreDocument(state: AppState, sync: SyncState, exportedAt: number): string {
  return storeDocumentText(state, sync, exportedAt).text();
}

/**
 * The data file's text as the kept pieces it is put together from: joined or encoded only
 * when asked, and its pieces' bytes kept for the next version's (piece-text.ts).
 */
export function storeDocumentText(state: AppState, sync: SyncState, exportedAt: number): PieceText {
  return runAtOnce(buildingStoreDocument(state, sync, exportedAt));
}

/**
 * `storeDocumentText` as work that pauses after every piece of text it had to make, so that
 * the text of a data set most of which is new (after a large pull) can be built in slices.
 * Records are never changed in place, so what it reads stays as it was across the pauses.
 */
export function* buildingStoreDocument(state: AppState, sync: SyncState, exportedAt: number): Slices<PieceText> {
  const head = JSON.stringify({ schemaVersion: backupSchemaVersion, exportedAt, deviceName: thisDeviceName });
  const out: Piece[] = [`${head.slice(0, -1)},"tasks":`];
  yield* taskTexts.writing(state.tasks, out);
  out.push(',"occurrences":');
  yield* occurrenceTexts.writing(state.occurrences, out);
  out.push(`,"kv":${kvText(state.kv)},"sync":`);
  yield* writingSync(sync, out);
  out.push("}");
  return new PieceText(out);
}

/** The data file passes the same validation as a backup; its sync section is read on its own. */
export function readStoreDocument(text: string): StoreReadResult {
  const tooLarge = documentSizeError(text);
  if (tooLarge !== null) return { ok: false, error: tooLarge };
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
