// Every notification the state wants, derived afresh from the state and the current time at
// each reconcile. What is reused between calls (the task map, each occurrence's request) is
// reused only while everything it was made from is unchanged.

import type { AppState, Occurrence } from "../core/model";
import { runAtOnce, type Slices } from "../core/slices";
import { isActiveOccurrence } from "./alerts";
import { digestRequestsOf } from "./digest";
import { forgetPlacesFrom, indexedReminderRequest, scheduleMarginMs, taskIndex } from "./requests";
import { notifSound, soundSetting } from "./sounds";
import { reminderTexts } from "./texts";
import type { NotifRequest } from "./types";

export function desiredRequests(state: AppState, now: number): NotifRequest[] {
  return runAtOnce(desiredRequestSlices(state, now));
}

/**
 * `desiredRequests` a few thousand occurrences at a time, for a refresh that must share the page
 * (after a large pull nothing of the previous plan can be reused). The requests kept between
 * calls are indexed by position: the walk must not be interleaved with another one, which the
 * store's serial queue, where every reconcile runs, ensures.
 */
export function* desiredRequestSlices(state: AppState, now: number, perPiece = 2000): Slices<NotifRequest[]> {
  const sound = soundSetting(state);
  const fileName = notifSound(sound);
  const body = reminderTexts().due;
  // Deleted tasks stay in the map: the request itself is where they are turned down.
  const tasks = taskIndex(state.tasks);
  const out: NotifRequest[] = [];
  const earliest = now + scheduleMarginMs;
  // The digests read only the scheduled date-only occurrences: gathered on this same pass, so
  // that the whole history is walked once.
  const dateOnly: Occurrence[] = [];
  const occurrences = state.occurrences;
  for (let at = 0; at < occurrences.length; at++) {
    if (at % perPiece === perPiece - 1) yield;
    const occurrence = occurrences[at] as Occurrence;
    if (occurrence.dateOnly) {
      if (occurrence.state === "scheduled") dateOnly.push(occurrence);
      continue;
    }
    // Most occurrences of a long history are done or past: their own fields turn them down
    // before their task is looked up (the same tests `reminderRequest` makes first).
    if (!isActiveOccurrence(occurrence) || !(occurrence.alertAt > earliest)) continue;
    const request = indexedReminderRequest(occurrence, at, tasks, now, body, fileName);
    if (request !== null) out.push(request);
  }
  forgetPlacesFrom(occurrences.length);
  // An indexed walk: an iterator over the digests' list sent the whole plan back to unoptimised
  // code at every refresh that followed an edit.
  const digests = digestRequestsOf(state, now, sound, tasks.byId, dateOnly);
  for (let i = 0; i < digests.length; i++) out.push(digests[i] as NotifRequest);
  return out;
}
