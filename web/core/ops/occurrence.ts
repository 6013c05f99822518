// Changing one occurrence record. The two optional flags describe the record as it was read
// (an imported note, a reminder the phone edition cancelled); once the state, the alert time or
// the date-only flag change, they no longer describe it and are dropped, so the flags derived
// from the new record take over (an imported note edited to a time stops being a note, a
// re-missed occurrence no longer claims a cancelled reminder).

import { makeOccurrence, type Occurrence } from "../model";

export type OccurrencePatch = Partial<Omit<Occurrence, "id" | "taskId" | "reminderCancelled" | "isNote">>;

export function updateOccurrence(o: Occurrence, patch: OccurrencePatch): Occurrence {
  const next = makeOccurrence({ ...o, ...patch });
  if (next.state !== o.state || next.alertAt !== o.alertAt || next.dateOnly !== o.dateOnly) {
    delete next.reminderCancelled;
    delete next.isNote;
  }
  return next;
}

