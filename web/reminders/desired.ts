// Every notification the state wants, derived afresh from the state and the current time at
// each reconcile; nothing is cached between calls.

import type { AppState } from "../core/model";
import { digestRequests } from "./digest";
import { requestFor, tasksById } from "./requests";
import { soundSetting } from "./sounds";
import type { NotifRequest } from "./types";

export function desiredRequests(state: AppState, now: number): NotifRequest[] {
  const sound = soundSetting(state);
  // Deleted tasks stay in the map: `requestFor` is the one place that turns them down.
  const byId = tasksById(state.tasks);
  const out: NotifRequest[] = [];
  for (const occurrence of state.occurrences) {
    const task = byId.get(occurrence.taskId);
    if (task === undefined) continue;
    for (const request of requestFor(task, occurrence, now, sound)) out.push(request);
  }
  for (const request of digestRequests(state, now, sound)) out.push(request);
  return out;
}
