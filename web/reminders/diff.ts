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

/**
 * `add`: wanted requests not yet pending, in wanted order. `remove`: pending own ids nobody
 * wants, in pending order. Ids without the own prefix belong to nobody here and stay. A
 * notification pending under a wanted id is left alone, so a second reconcile changes nothing.
 */
export function diffRequests(desired: readonly NotifRequest[], pendingIds: readonly string[], now: number): RequestDiff {
  // One lookup per id: each pending id maps to the place where it first appears, and a wanted
  // id marks that place instead of filling a second set.
  const firstAt = new Map<string, number>();
  for (let i = pendingIds.length - 1; i >= 0; i--) firstAt.set(pendingIds[i] as string, i);
  const wanted = new Uint8Array(pendingIds.length);
  const add: NotifRequest[] = [];
  for (const request of desired) {
    const at = firstAt.get(request.id);
    if (at === undefined) add.push(request);
    else wanted[at] = 1;
  }
  const remove: string[] = [];
  for (let i = 0; i < pendingIds.length; i++) {
    const id = pendingIds[i] as string;
    if (wanted[i] === 1 || !isOwnNotifId(id)) continue;
    // A repeated pending id is wanted when its first appearance is.
    const first = firstAt.get(id) as number;
    if (first !== i && wanted[first] === 1) continue;
    if (!isAboutToFire(id, now)) remove.push(id);
  }
  return { add, remove };
}
