// Keeping the notification centre in line with the data is a set difference of ids, because
// every id is derived from what the notification says and when it rings.

import { isOwnNotifId, notifIdFireAt } from "./ids";
import { scheduleMarginMs } from "./requests";
import type { NotifRequest, RequestDiff } from "./types";

/**
 * An own notification due within the scheduling margin is no longer among the wanted ones
 * (too close to schedule), yet it is about to ring: cancelling it in that last second would
 * silently swallow the reminder, so it is left pending.
 */
function isAboutToFire(id: string, now: number): boolean {
  const fireAt = notifIdFireAt(id);
  return fireAt !== null && fireAt >= now && fireAt <= now + scheduleMarginMs;
}

/** Where each pending id first appears. */
interface PendingIndex {
  ids: readonly string[];
  firstAt: ReadonlyMap<string, number>;
}

/** How the wanted ids meet the pending ones; everything but the margin test, which needs now. */
interface Matches {
  pending: PendingIndex;
  wantedIds: readonly string[];
  /** For each wanted id, where it first appears among the pending ones, or -1. */
  matchAt: Int32Array;
  /** Places in the wanted list of the requests not pending. */
  addAt: readonly number[];
  /** Places in the pending list of the own ids nobody wants. */
  unwantedAt: readonly number[];
}

// Between two refreshes the centre usually holds the same ids in the same order, and the data
// usually wants the same ids: hashing some 15,000 ids into a map and looking up as many again
// would answer what the last call answered. Comparing both lists with the last call's is a
// plain walk; only when one differs is the difference worked out afresh.
let lastPending: PendingIndex | null = null;
let lastMatches: Matches | null = null;

function sameTexts(a: readonly string[], b: readonly string[]): boolean {
  if (a.length !== b.length) return false;
  for (let i = 0; i < a.length; i++) if (a[i] !== b[i]) return false;
  return true;
}

function pendingIndexOf(pendingIds: readonly string[]): PendingIndex {
  if (lastPending !== null && sameTexts(lastPending.ids, pendingIds)) return lastPending;
  // Filled from the end, so that a repeated id keeps its first place.
  const firstAt = new Map<string, number>();
  for (let i = pendingIds.length - 1; i >= 0; i--) firstAt.set(pendingIds[i] as string, i);
  lastPending = { ids: pendingIds.slice(), firstAt };
  return lastPending;
}

function sameIds(ids: readonly string[], desired: readonly NotifRequest[]): boolean {
  if (ids.length !== desired.length) return false;
  for (let i = 0; i < desired.length; i++) if ((desired[i] as NotifRequest).id !== ids[i]) return false;
  return true;
}

function matchesOf(desired: readonly NotifRequest[], pending: PendingIndex): Matches {
  const last = lastMatches;
  if (last !== null && last.pending === pending && sameIds(last.wantedIds, desired)) return last;
  // After an edit the wanted list mostly holds the same ids at the same places: where one
  // still does, where it appears among the same pending ids is known already.
  const known = last !== null && last.pending === pending ? last : null;
  const { ids, firstAt } = pending;
  // A wanted id marks the place where it first appears among the pending ones.
  const wanted = new Uint8Array(ids.length);
  const wantedIds: string[] = [];
  const matchAt = new Int32Array(desired.length);
  const addAt: number[] = [];
  for (let i = 0; i < desired.length; i++) {
    const id = (desired[i] as NotifRequest).id;
    wantedIds.push(id);
    const at = known !== null && known.wantedIds[i] === id ? (known.matchAt[i] as number) : (firstAt.get(id) ?? -1);
    matchAt[i] = at;
    if (at < 0) addAt.push(i);
    else wanted[at] = 1;
  }
  const unwantedAt: number[] = [];
  for (let i = 0; i < ids.length; i++) {
    const id = ids[i] as string;
    if (wanted[i] === 1 || !isOwnNotifId(id)) continue;
    // A repeated pending id is wanted when its first appearance is.
    const first = firstAt.get(id) as number;
    if (first !== i && wanted[first] === 1) continue;
    unwantedAt.push(i);
  }
  lastMatches = { pending, wantedIds, matchAt, addAt, unwantedAt };
  return lastMatches;
}

/**
 * `add`: wanted requests not yet pending, in wanted order. `remove`: pending own ids nobody
 * wants, in pending order. Ids without the own prefix belong to nobody here and stay. A
 * notification pending under a wanted id is left alone, so a second reconcile changes nothing.
 */
export function diffRequests(desired: readonly NotifRequest[], pendingIds: readonly string[], now: number): RequestDiff {
  const matches = matchesOf(desired, pendingIndexOf(pendingIds));
  const add = matches.addAt.map((i) => desired[i] as NotifRequest);
  const remove: string[] = [];
  for (const i of matches.unwantedAt) {
    const id = pendingIds[i] as string;
    if (!isAboutToFire(id, now)) remove.push(id);
  }
  return { add, remove };
}
