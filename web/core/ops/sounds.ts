// Changing the reminder sound. The sound is no part of any notification id, so every own
// notification is withdrawn and everything wanted is scheduled again with the new sound.

import { kvKeys, setKv, type AppState } from "../model";
import { desiredRequests, isOwnNotifId } from "../../reminders";
import { resultOf, type ActionContext, type ActionResult } from "./types";

export async function setSound(state: AppState, soundId: string, ctx: ActionContext): Promise<ActionResult> {
  const { now, notifier } = ctx;
  const next = setKv(state, kvKeys.soundId, soundId);
  const own = (await notifier.pending()).filter(isOwnNotifId);
  if (own.length > 0) await notifier.cancel(own);
  const wanted = Number.isFinite(now) ? desiredRequests(next, now) : [];
  const warnings = wanted.length > 0 ? await notifier.schedule(wanted) : [];
  return resultOf(state, next, warnings);
}
