// The operations that change the user's data, and the occurrence life cycle they rest on.

export { addTask } from "./create";
export { completeOccurrence } from "./complete";
export { snoozeOccurrence } from "./snooze";
export { deleteOccurrence } from "./delete";
export { editTask, editTaskContent, type TaskEdit } from "./edit";
export { importState } from "./import";
export { setSound } from "./sounds";
export { resolveFireTime, type FireTime } from "./fireTime";
export {
  expiryGraceMs,
  isExpired,
  maxTakenSlots,
  nextOccurrenceSlot,
  rollOver,
  spawnNextOccurrence,
  type OccurrenceSlot,
  type Spawned,
} from "./lifecycle";
export { reconcileDigest, reconcileNotifications, scheduleOccurrence } from "./reconcile";
export { seriesAnchor, seriesTimeOfDay } from "./series";
export { updateOccurrence } from "./occurrence";
export { taskOpTexts, type TaskOpRefusal } from "./texts";
export { refuse, stateChanged, TaskOpError, type ActionContext, type ActionResult, type Notifier } from "./types";
