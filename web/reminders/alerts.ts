// When an occurrence's notification rings, and which id records it. The recorded id is what
// tells an early reminder that has already rung apart from a lead time that had already
// passed when the occurrence was planned.

import { normalizeLeadMin, type Occurrence, type Task } from "../core/model";
import { dayDigestId, isNotifIdOf, notifRequestId } from "./ids";

/** What the planning reads of an occurrence that is being created or re-planned. */
export type PlanningOccurrence = Pick<Occurrence, "id" | "alertAt" | "plannedAt" | "state"> & {
  dateOnly?: boolean;
};

/** What the planning reads of an existing occurrence; missing ids count as none. */
export type PlannedOccurrence = PlanningOccurrence & {
  waveAlarmIds?: readonly string[] | null;
};

export function isActiveOccurrence(occurrence: Pick<Occurrence, "state">): boolean {
  return occurrence.state === "scheduled" || occurrence.state === "snoozed";
}

/**
 * A snoozed occurrence, or one whose alert was moved away from its planned time, always rings
 * at its `alertAt`: the lead time belongs to the planned time only.
 */
export function earlyAlertAt(occurrence: PlanningOccurrence, leadMin: unknown): number {
  const lead = normalizeLeadMin(leadMin);
  if (lead > 0 && occurrence.state !== "snoozed" && occurrence.alertAt === occurrence.plannedAt) {
    return occurrence.alertAt - lead * 60_000;
  }
  return occurrence.alertAt;
}

/** A lead time that is already past at planning time falls back to the on-time alert. */
export function initialAlertAt(occurrence: PlanningOccurrence, leadMin: unknown, now: number): number {
  const early = earlyAlertAt(occurrence, leadMin);
  return early > now ? early : occurrence.alertAt;
}

export function effectiveAlertAt(task: Pick<Task, "leadMin">, occurrence: PlannedOccurrence, now: number): number {
  const early = earlyAlertAt(occurrence, task.leadMin);
  if (early > now || early === occurrence.alertAt) return early;
  const planned = occurrence.waveAlarmIds ?? [];
  // The on-time notification was the one planned: the lead had passed when it was planned.
  if (planned.includes(notifRequestId(occurrence.id, occurrence.alertAt, 0))) return occurrence.alertAt;
  // Nothing was ever planned for it on this device (ids emptied by an import, a sync repair
  // marker): treat it as newly planned, so a restored reminder with a lead time still rings
  // on time instead of being taken for one whose early alert already rang.
  if (!planned.some((id) => isNotifIdOf(id, occurrence.id))) return occurrence.alertAt;
  // The early reminder has rung (or was due); no second, on-time notification follows.
  return early;
}

export function initialWaveAlarmIds(task: Pick<Task, "leadMin">, occurrence: PlanningOccurrence, now: number): string[] {
  if (occurrence.dateOnly === true) return [dayDigestId];
  return [notifRequestId(occurrence.id, initialAlertAt(occurrence, task.leadMin, now), 0)];
}

export function waveAlarmIdsFor(task: Pick<Task, "leadMin">, occurrence: PlannedOccurrence, now: number): string[] {
  if (occurrence.dateOnly === true) return [dayDigestId];
  return [notifRequestId(occurrence.id, effectiveAlertAt(task, occurrence, now), 0)];
}
