// Merging records received from the other devices into the local data, by the records' clocks
// and the conflict rules below. Pure apart from a log line for a record it cannot read: the
// caller cancels the notifications it names, persists the result and acknowledges the items.

import type { SyncMeta, SyncState, Tombstone } from "../core/backup/sync-section";
import type { IdMapEditor } from "../core/id-map";
import {
  isActiveState,
  normalizeDurationMin,
  normalizeLeadMin,
  normalizePlace,
  type AppState,
  type Occurrence,
  type Task,
} from "../core/model";
import { waveAlarmIdsFor } from "../reminders/alerts";
import {
  readOccurrencePayload,
  readTaskPayload,
  readTombstonePayload,
  toOccurrencePayload,
  toTaskPayload,
  type MireloSyncItem,
  type OccurrencePayload,
  type TaskPayload,
} from "./records";
import { nextStamp, OutboxBuilder } from "./state";

export interface InboxApplyResult {
  state: AppState;
  sync: SyncState;
  /** Records changed in the state. */
  applied: number;
  /** Occurrences whose planned notifications must be cancelled, in the order met, each once. */
  cancelOccIds: string[];
  /** An occurrence echo or a duplicate's tombstone entered the outbox. */
  urgent: boolean;
}

export type InboxDecision =
  | { kind: "ignore" }
  | { kind: "taskList"; id: string; list: string | null; listAt: number }
  | { kind: "taskUpsert"; fields: TaskPayload; meta: SyncMeta; echo: boolean }
  | { kind: "occEcho"; id: string }
  | { kind: "occUpsert"; payload: OccurrencePayload; meta: SyncMeta; hadLocal: boolean }
  | { kind: "occDelete"; id: string; deletedAt: number; meta: SyncMeta }
  | { kind: "tombstoneKeep"; id: string; deletedAt: number; meta: SyncMeta };

export interface Versioned<F> {
  fields: F;
  meta: SyncMeta;
}

export interface InboxLookup {
  task(id: string): Versioned<TaskPayload> | null;
  /** The local occurrence's projection, with its clock when it has one. */
  occurrence(id: string): { fields: OccurrencePayload; meta: SyncMeta | null } | null;
  tombstone(id: string): number | null;
}

/** How far ahead of this computer's clock a received stamp may be and still raise our own. */
export const maxTrustedLeadMs = 24 * 60 * 60 * 1000;

/** How close two edits must be for a completion to win over the other side's change. */
export const completionWindowMs = 120_000;

/** Remote wins on a newer stamp; on equal stamps the greater device id wins; equal clocks keep local. */
export function isNewerMeta(local: SyncMeta, remote: SyncMeta): boolean {
  if (remote.updatedAt !== local.updatedAt) return remote.updatedAt > local.updatedAt;
  return remote.updatedBy > local.updatedBy;
}

/** A missed or skipped instance whose reminder still stands. */
export function isUncancelledMiss(fields: Pick<OccurrencePayload, "state" | "reminderCancelled">): boolean {
  return (fields.state === "missed" || fields.state === "skipped") && !fields.reminderCancelled;
}

export function sameAlert(a: Pick<OccurrencePayload, "alertAt" | "snoozeCount">, b: Pick<OccurrencePayload, "alertAt" | "snoozeCount">): boolean {
  return a.alertAt === b.alertAt && a.snoozeCount === b.snoozeCount;
}

/** A deletion wins a tie. */
export function tombstoneWins(tombstone: Pick<Tombstone, "deletedAt">, meta: SyncMeta): boolean {
  return tombstone.deletedAt >= meta.updatedAt;
}

const hasList = (fields: TaskPayload): boolean => Object.prototype.hasOwnProperty.call(fields, "list");

/** The payload's fields with the given list, in the payload's key order (`list` just before `listAt`). */
function withList(fields: TaskPayload, list: string | null, listAt: number): TaskPayload {
  const { id, title, rawInput, plannedAt, recurrence, alertMode, createdAt, deletedAt } = fields;
  const merged: TaskPayload = { id, title, rawInput, plannedAt, recurrence, alertMode, createdAt, deletedAt, list, listAt };
  if (fields.durationMin !== undefined) merged.durationMin = fields.durationMin;
  if (fields.place !== undefined) merged.place = fields.place;
  if (fields.leadMin !== undefined) merged.leadMin = fields.leadMin;
  return merged;
}

export type TaskMergeResult =
  | { kind: "keep" }
  | { kind: "list"; list: string | null; listAt: number }
  | { kind: "take"; fields: TaskPayload; echo: boolean };

export function mergeTask(local: Versioned<TaskPayload> | null, remote: Versioned<TaskPayload>): TaskMergeResult {
  const payload = remote.fields;
  if (local === null) {
    return { kind: "take", fields: withList(payload, payload.list ?? null, hasList(payload) ? payload.listAt : 0), echo: false };
  }
  const winsByClock = isNewerMeta(local.meta, remote.meta);
  // The list is merged on its own clock, so a list change is never lost to a newer edit of
  // the other fields, nor the other way round.
  let list = local.fields.list ?? null;
  let listAt = local.fields.listAt;
  let listTaken = false;
  if (hasList(payload) && (payload.listAt > listAt || (payload.listAt === listAt && winsByClock))) {
    list = payload.list ?? null;
    listAt = payload.listAt;
    listTaken = true;
  }
  if (winsByClock) {
    const merged = withList(payload, list, listAt);
    const echo = !listTaken && hasList(payload) && (list !== (payload.list ?? null) || listAt !== payload.listAt);
    // A sender whose only difference is an older list clock must still hear ours, or the two
    // devices keep different list clocks for good.
    if (!echo && JSON.stringify(merged) === JSON.stringify(local.fields)) return { kind: "keep" };
    return { kind: "take", fields: merged, echo };
  }
  if (listTaken && (list !== (local.fields.list ?? null) || listAt !== local.fields.listAt)) return { kind: "list", list, listAt };
  return { kind: "keep" };
}

export function mergeOccurrence(
  local: Versioned<OccurrencePayload> | null,
  remote: Versioned<OccurrencePayload>,
): "keep" | "take" {
  if (local === null) return "take";
  const l = isUncancelledMiss(local.fields);
  const r = isUncancelledMiss(remote.fields);
  // A reminder that still stands for a missed instance is taken over an active one only when
  // both sides speak of the same alert; otherwise it is a later snooze or re-plan.
  if (r && !l) return isActiveState(local.fields.state) && sameAlert(local.fields, remote.fields) ? "take" : "keep";
  if (l && !r) return isActiveState(remote.fields.state) && sameAlert(local.fields, remote.fields) ? "keep" : "take";
  const localDone = local.fields.state === "completed";
  const remoteDone = remote.fields.state === "completed";
  if (localDone !== remoteDone && Math.abs(local.meta.updatedAt - remote.meta.updatedAt) <= completionWindowMs) {
    return remoteDone ? "take" : "keep";
  }
  return isNewerMeta(local.meta, remote.meta) ? "take" : "keep";
}

export function decideInboxItem(item: MireloSyncItem, lookup: InboxLookup): InboxDecision {
  const remoteMeta: SyncMeta = { updatedAt: item.updatedAt, updatedBy: item.updatedBy };
  switch (item.kind) {
    case "task": {
      const payload = readTaskPayload(item.payload);
      if (payload === null) return skipped(item);
      const result = mergeTask(lookup.task(payload.id), { fields: payload, meta: remoteMeta });
      if (result.kind === "keep") return { kind: "ignore" };
      if (result.kind === "list") return { kind: "taskList", id: payload.id, list: result.list, listAt: result.listAt };
      return { kind: "taskUpsert", fields: result.fields, meta: remoteMeta, echo: result.echo };
    }
    case "occurrence": {
      const payload = readOccurrencePayload(item.payload);
      if (payload === null) return skipped(item);
      const deletedAt = lookup.tombstone(payload.id);
      if (deletedAt !== null && tombstoneWins({ deletedAt }, remoteMeta)) return { kind: "ignore" };
      const found = lookup.occurrence(payload.id);
      const local = found !== null && found.meta !== null ? { fields: found.fields, meta: found.meta } : null;
      if (mergeOccurrence(local, { fields: payload, meta: remoteMeta }) === "keep") {
        return local !== null && isNewerMeta(local.meta, remoteMeta) ? { kind: "occEcho", id: payload.id } : { kind: "ignore" };
      }
      if (found !== null && JSON.stringify(found.fields) === JSON.stringify(payload)) return { kind: "ignore" };
      return { kind: "occUpsert", payload, meta: remoteMeta, hadLocal: found !== null };
    }
    case "tombstone": {
      const payload = readTombstonePayload(item.payload);
      if (payload === null) return skipped(item);
      const found = lookup.occurrence(payload.id);
      if (found === null) {
        // Kept although nothing is deleted here: an older version of the occurrence that
        // arrives later (another device's late upload) must not bring it back.
        const known = lookup.tombstone(payload.id);
        return known === null || payload.deletedAt > known
          ? { kind: "tombstoneKeep", id: payload.id, deletedAt: payload.deletedAt, meta: remoteMeta }
          : { kind: "ignore" };
      }
      if (found.meta !== null && tombstoneWins(payload, found.meta)) {
        return { kind: "occDelete", id: payload.id, deletedAt: payload.deletedAt, meta: remoteMeta };
      }
      return { kind: "ignore" };
    }
    default:
      // A kind this version does not know (a newer sender): skipped, and still acknowledged.
      return skipped(item);
  }
}

function skipped(item: MireloSyncItem): InboxDecision {
  console.warn("[sync] 跳过无法读取的同步记录", item.recordName);
  return { kind: "ignore" };
}

/**
 * The planned ids a received occurrence starts with. A missed instance whose reminder still
 * stands on the other device keeps that fact in the marker "sync-repair".
 */
export function syncedWaveAlarmIds(task: Task | null, fields: OccurrencePayload, now: number): string[] {
  if (isActiveState(fields.state) && task !== null) {
    return waveAlarmIdsFor(task, { ...fields, waveAlarmIds: [] }, now);
  }
  if (fields.state === "missed" && !fields.reminderCancelled) return ["sync-repair"];
  return [];
}

export function occurrenceFromPayload(fields: OccurrencePayload, waveAlarmIds: string[]): Occurrence {
  return {
    id: fields.id,
    taskId: fields.taskId,
    plannedAt: fields.plannedAt,
    alertAt: fields.alertAt,
    state: fields.state,
    waveAlarmIds,
    snoozeCount: fields.snoozeCount,
    completedAt: fields.completedAt,
    dateOnly: fields.dateOnly === true,
  };
}

function taskFromFields(fields: TaskPayload): Task {
  return {
    id: fields.id,
    title: fields.title,
    rawInput: fields.rawInput,
    plannedAt: fields.plannedAt,
    recurrence: fields.recurrence,
    alertMode: fields.alertMode,
    createdAt: fields.createdAt,
    deletedAt: fields.deletedAt,
    list: fields.list ?? null,
    listAt: fields.listAt,
    durationMin: normalizeDurationMin(fields.durationMin),
    place: normalizePlace(fields.place),
    leadMin: normalizeLeadMin(fields.leadMin),
  };
}

/** Records indexed, items decided or places grouped between two looks at the clock. */
const batch = 64;

const kindOrder: Record<MireloSyncItem["kind"], number> = { task: 0, occurrence: 1, tombstone: 2 };

/**
 * Tasks, then occurrences, then tombstones, each kind in the order received, in one pass. A
 * kind this version does not know (it is only skipped) comes last.
 */
function inKindOrder(items: readonly MireloSyncItem[]): MireloSyncItem[] {
  const byKind: MireloSyncItem[][] = [[], [], [], []];
  for (const item of items) byKind[kindOrder[item.kind] ?? 3]!.push(item);
  return byKind.flat();
}

/**
 * The newest stamp received that is not implausibly far ahead of this computer's clock. Raising
 * our own stamps to it keeps a computer whose clock runs behind from losing its next edits
 * (and its echoes) to records the other devices stamped earlier in real time.
 */
export function newestTrustedStamp(items: readonly MireloSyncItem[], now: number): number {
  let newest = -Infinity;
  for (const item of items) {
    if (item.updatedAt <= now + maxTrustedLeadMs && item.updatedAt > newest) newest = item.updatedAt;
  }
  return newest;
}

/** The working copy of the two lists: positions stay, removals leave holes until the end. */
class WorkingState {
  readonly tasks: Task[];
  readonly occs: (Occurrence | null)[];
  private readonly taskIndex = new Map<string, number>();
  private readonly occIndex = new Map<string, number>();
  private readonly occsByTask = new Map<string, Set<string>>();

  // The indexes are built a batch at a time (`indexMore`), so that building them for a large
  // data set never holds the page; no lookup may come before they are complete.
  private indexed = 0;

  constructor(state: AppState) {
    this.tasks = [...state.tasks];
    this.occs = [...state.occurrences];
  }

  /** Indexes up to `limit` more records; answers true once every record is indexed. */
  indexMore(limit: number): boolean {
    const total = this.tasks.length + this.occs.length;
    const end = Math.min(total, this.indexed + limit);
    for (; this.indexed < end; this.indexed++) {
      const i = this.indexed;
      if (i < this.tasks.length) {
        const t = this.tasks[i]!;
        if (!this.taskIndex.has(t.id)) this.taskIndex.set(t.id, i);
        continue;
      }
      const o = this.occs[i - this.tasks.length]!;
      if (o !== null && !this.occIndex.has(o.id)) {
        this.occIndex.set(o.id, i - this.tasks.length);
        this.link(o);
      }
    }
    return this.indexed >= total;
  }

  private link(o: Occurrence): void {
    let ids = this.occsByTask.get(o.taskId);
    if (ids === undefined) this.occsByTask.set(o.taskId, (ids = new Set()));
    ids.add(o.id);
  }

  private unlink(o: Occurrence): void {
    this.occsByTask.get(o.taskId)?.delete(o.id);
  }

  task(id: string): Task | null {
    const i = this.taskIndex.get(id);
    return i === undefined ? null : this.tasks[i]!;
  }

  putTask(task: Task): void {
    const i = this.taskIndex.get(task.id);
    if (i === undefined) {
      this.taskIndex.set(task.id, this.tasks.length);
      this.tasks.push(task);
    } else {
      this.tasks[i] = task;
    }
  }

  occurrence(id: string): Occurrence | null {
    const i = this.occIndex.get(id);
    return i === undefined ? null : this.occs[i]!;
  }

  putOccurrence(occ: Occurrence): void {
    const i = this.occIndex.get(occ.id);
    if (i === undefined) {
      this.occIndex.set(occ.id, this.occs.length);
      this.occs.push(occ);
    } else {
      this.unlink(this.occs[i]!);
      this.occs[i] = occ;
    }
    this.link(occ);
  }

  removeOccurrence(id: string): void {
    const i = this.occIndex.get(id);
    if (i === undefined) return;
    this.unlink(this.occs[i]!);
    this.occs[i] = null;
    this.occIndex.delete(id);
  }

  occurrencesOf(taskId: string): Occurrence[] {
    const ids = this.occsByTask.get(taskId);
    if (ids === undefined) return [];
    return [...ids].map((id) => this.occurrence(id)!).sort((a, b) => this.occIndex.get(a.id)! - this.occIndex.get(b.id)!);
  }

  occurrenceList(): Occurrence[] {
    return this.occs.filter((o): o is Occurrence => o !== null);
  }

  /** The occurrence at a place of the list (null: none there, or removed); places only grow. */
  occurrenceAt(i: number): Occurrence | null {
    return this.occs[i] ?? null;
  }

  get occurrencePlaces(): number {
    return this.occs.length;
  }
}

/** `reduceDuplicates`, fed one occurrence at a time. */
class DuplicateFinder {
  private readonly groups = new Map<string, string[]>();

  add(occ: Occurrence): void {
    if (!isActiveState(occ.state)) return;
    const key = JSON.stringify([occ.taskId, occ.plannedAt]);
    const group = this.groups.get(key);
    if (group === undefined) this.groups.set(key, [occ.id]);
    else group.push(occ.id);
  }

  /** The ids to remove, group by group in the order the groups began. */
  removed(): string[] {
    const removed: string[] = [];
    for (const ids of this.groups.values()) {
      if (ids.length < 2) continue;
      ids.sort((a, b) => (a < b ? -1 : a > b ? 1 : 0));
      removed.push(...ids.slice(1));
    }
    return removed;
  }
}

export function applyInbox(state: AppState, sync: SyncState, items: readonly MireloSyncItem[], now: number): InboxApplyResult {
  const merge = new InboxMerge(state, sync, items, now);
  merge.step(Infinity);
  return merge.finish();
}

/**
 * The merge of one inbox, taken a slice of items at a time so that a large inbox can give the
 * page its turn between slices. The working copies live across the slices, so the result is
 * the one a single pass gives: items are decided in the same sorted order against the same
 * working state, and duplicates are reduced once, after the last item.
 */
export class InboxMerge {
  private readonly work: WorkingState;
  private readonly taskClocks: IdMapEditor<SyncMeta>;
  private readonly occClocks: IdMapEditor<SyncMeta>;
  private readonly tombstones: IdMapEditor<Tombstone>;
  private readonly outbox: OutboxBuilder;
  private readonly cancel = new Set<string>();
  private readonly ordered: readonly MireloSyncItem[];
  private readonly lookup: InboxLookup;
  private stamp: number;
  private next = 0;
  // Duplicates are looked for once every item is decided, over the final list.
  private grouped = 0;
  private readonly duplicates = new DuplicateFinder();
  private applied = 0;
  private urgent = false;

  constructor(
    private readonly state: AppState,
    private readonly sync: SyncState,
    items: readonly MireloSyncItem[],
    private readonly now: number,
  ) {
    this.work = new WorkingState(state);
    this.taskClocks = sync.tasks.edit();
    this.occClocks = sync.occurrences.edit();
    this.tombstones = sync.tombstones.edit();
    this.outbox = new OutboxBuilder(sync.outbox);
    this.stamp = Math.max(sync.lastStamp, newestTrustedStamp(items, now));
    this.ordered = inKindOrder(items);
    const { work, taskClocks, occClocks, tombstones } = this;
    this.lookup = {
      task(id) {
        const task = work.task(id);
        if (task === null) return null;
        return { fields: toTaskPayload(task), meta: taskClocks.get(id) ?? { updatedAt: 0, updatedBy: "" } };
      },
      occurrence(id) {
        const occ = work.occurrence(id);
        if (occ === null) return null;
        return { fields: toOccurrencePayload(occ), meta: occClocks.get(id) ?? null };
      },
      tombstone(id) {
        return tombstones.get(id)?.deletedAt ?? null;
      },
    };
  }

  /** Items not yet decided. */
  get remaining(): number {
    return this.ordered.length - this.next;
  }

  private take(): SyncMeta {
    this.stamp = nextStamp(this.now, this.stamp);
    return { updatedAt: this.stamp, updatedBy: this.sync.deviceId };
  }

  /** Decides and applies up to `limit` more items; answers true once every item is done. */
  step(limit: number): boolean {
    while (!this.work.indexMore(Infinity));
    return this.decideMore(limit);
  }

  private decideMore(limit: number): boolean {
    const end = Math.min(this.ordered.length, this.next + limit);
    for (; this.next < end; this.next++) this.apply(this.ordered[this.next]!);
    return this.next >= this.ordered.length;
  }

  /**
   * Works for about `budgetMs` of `elapsed` (a clock in milliseconds), deciding at most
   * `maxItems` items, and answers true once nothing is left for `finish` but putting the
   * result together. The work is the one `step` and `finish` do, in the same order: indexing
   * the local records, deciding every item, then finding the duplicates.
   */
  stepFor(budgetMs: number, elapsed: () => number, maxItems = Infinity): boolean {
    const start = elapsed();
    const until = this.next + maxItems;
    for (;;) {
      if (!this.work.indexMore(batch)) {
        // Still indexing.
      } else if (this.next < this.ordered.length) {
        this.decideMore(Math.min(batch, until - this.next));
        if (this.next >= until && this.next < this.ordered.length) return false;
      } else if (this.findMoreDuplicates(batch * 4)) {
        return true;
      }
      if (elapsed() - start >= budgetMs) return false;
    }
  }

  /** Groups up to `limit` more places of the final list by task and planned time. */
  private findMoreDuplicates(limit: number): boolean {
    const places = this.work.occurrencePlaces;
    const end = Math.min(places, this.grouped + limit);
    for (; this.grouped < end; this.grouped++) {
      const occ = this.work.occurrenceAt(this.grouped);
      if (occ !== null) this.duplicates.add(occ);
    }
    return this.grouped >= places;
  }

  private apply(item: MireloSyncItem): void {
    const { work, cancel, now } = this;
    const decision = decideInboxItem(item, this.lookup);
    switch (decision.kind) {
      case "ignore":
        break;
      case "taskList": {
        const task = work.task(decision.id)!;
        work.putTask({ ...task, list: decision.list, listAt: decision.listAt });
        this.applied++;
        break;
      }
      case "taskUpsert": {
        const task = taskFromFields(decision.fields);
        if (decision.echo) this.outbox.add("task", task.id);
        const existing = work.task(task.id);
        if (decision.echo && existing !== null && JSON.stringify(toTaskPayload(existing)) === JSON.stringify(toTaskPayload(task))) {
          // Only the answer goes out: the local task and its reminders stay as they are.
          this.taskClocks.set(task.id, this.take());
          break;
        }
        work.putTask(task);
        this.taskClocks.set(task.id, decision.echo ? this.take() : decision.meta);
        for (const occ of work.occurrencesOf(task.id)) {
          cancel.add(occ.id);
          if (isActiveState(occ.state)) work.putOccurrence({ ...occ, waveAlarmIds: waveAlarmIdsFor(task, occ, now) });
        }
        this.applied++;
        break;
      }
      case "occEcho":
        this.occClocks.set(decision.id, this.take());
        this.outbox.add("occurrence", decision.id);
        this.urgent = true;
        break;
      case "occUpsert": {
        const fields = decision.payload;
        work.putOccurrence(occurrenceFromPayload(fields, syncedWaveAlarmIds(work.task(fields.taskId), fields, now)));
        this.occClocks.set(fields.id, decision.meta);
        if (decision.hadLocal) cancel.add(fields.id);
        this.applied++;
        break;
      }
      case "occDelete":
        work.removeOccurrence(decision.id);
        this.occClocks.delete(decision.id);
        this.tombstones.set(decision.id, { deletedAt: decision.deletedAt, updatedBy: decision.meta.updatedBy });
        cancel.add(decision.id);
        this.applied++;
        break;
      case "tombstoneKeep":
        this.tombstones.set(decision.id, { deletedAt: decision.deletedAt, updatedBy: decision.meta.updatedBy });
        break;
    }
  }

  /** Decides whatever is left, removes duplicates and answers the result. */
  finish(): InboxApplyResult {
    this.step(Infinity);
    this.findMoreDuplicates(Infinity);
    const { work, sync } = this;
    for (const id of this.duplicates.removed()) {
      work.removeOccurrence(id);
      this.occClocks.delete(id);
      const t = this.take();
      this.tombstones.set(id, { deletedAt: t.updatedAt, updatedBy: sync.deviceId });
      this.outbox.add("tombstone", id);
      this.cancel.add(id);
      this.urgent = true;
      this.applied++;
    }
    return {
      state: { ...this.state, tasks: work.tasks, occurrences: work.occurrenceList() },
      sync: {
        ...sync,
        lastStamp: this.stamp,
        tasks: this.taskClocks.done(),
        occurrences: this.occClocks.done(),
        tombstones: this.tombstones.done(),
        outbox: this.outbox.entries,
      },
      applied: this.applied,
      cancelOccIds: [...this.cancel],
      urgent: this.urgent,
    };
  }
}

/**
 * Two devices that each generated an instance for the same slot of a series: of the active
 * occurrences of one task with the same planned time, the id that sorts first stays.
 */
export function reduceDuplicates(occurrences: readonly Occurrence[]): string[] {
  const finder = new DuplicateFinder();
  for (const occ of occurrences) finder.add(occ);
  return finder.removed();
}
