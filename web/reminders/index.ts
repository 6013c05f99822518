// Reminder planning: which system notifications the data wants, under which ids, and with
// which sound. Pure functions of their inputs and of the time they are given.

export type { DigestContent, DigestDay, NotifRequest, RequestDiff } from "./types";
export {
  dayDigestId,
  digestHash,
  digestNotifId,
  isDigestNotifId,
  isNotifIdOf,
  isOwnNotifId,
  notifIdFireAt,
  notifRequestId,
  ownNotifPrefix,
} from "./ids";
export {
  earlyAlertAt,
  effectiveAlertAt,
  initialAlertAt,
  initialWaveAlarmIds,
  isActiveOccurrence,
  waveAlarmIdsFor,
  type PlannedOccurrence,
  type PlanningOccurrence,
} from "./alerts";
export { requestFor, scheduleMarginMs } from "./requests";
export { desiredRequests, desiredRequestSlices } from "./desired";
export { digestContent, digestDayLimit, digestDays, digestRequests, digestTitleLimit } from "./digest";
export { diffRequests } from "./diff";
export {
  defaultSoundId,
  isKnownSoundId,
  normalizeSoundId,
  notifSound,
  soundFileName,
  soundIds,
  soundKey,
  soundOptions,
  soundSetting,
  systemSoundMarker,
  type SoundId,
  type SoundOption,
} from "./sounds";
export { digestTexts, reminderTexts, soundTexts } from "./texts";
