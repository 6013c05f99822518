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
  const pending = new Set(pendingIds);
  const wanted = new Set<string>();
  const add: NotifRequest[] = [];
  for (const request of desired) {
    wanted.add(request.id);
    if (!pending.has(request.id)) add.push(request);
  }
  const remove = pendingIds.filter((id) => isOwnNotifId(id) && !wanted.has(id) && !isAboutToFire(id, now));
  return { add, remove };
}
