// Notifications: permission and status, the scheduler the reminder planner drives, the actions
// the user took on delivered notifications, and the sound preview.

import { isPlainObject, isTextList } from "../core/shape";
import { invoke } from "../framework";
import { strict, textOr } from "./answers";
import { nativeTexts } from "./texts";
import type {
  DrainedNotifAction,
  NotifActionKind,
  NotifPermission,
  NotifRequest,
  NotifStatus,
  NotifStatusValue,
} from "./types";
// The port the task operations take; this is the host's side of it.
import type { Notifier } from "../core/ops/types";

const notifActionKinds: readonly NotifActionKind[] = ["complete", "snooze15", "open", "dismiss"];

export function readNotifAction(v: unknown): DrainedNotifAction | null {
  if (!isPlainObject(v) || typeof v.occId !== "string") return null;
  const action = v.action;
  if (typeof action !== "string" || !(notifActionKinds as readonly string[]).includes(action)) return null;
  return { action: action as NotifActionKind, occId: v.occId };
}

const notifStatusValues: readonly NotifStatusValue[] = [
  "notDetermined",
  "denied",
  "authorized",
  "provisional",
  "unavailable",
  "unknown",
];

export async function notifStatus(): Promise<NotifStatus> {
  const answer = await invoke("notif_status");
  if (!isPlainObject(answer)) {
    return { bundled: false, status: "unknown", alert: false, sound: false, timeSensitive: false, settingsApp: false };
  }
  const status = answer.status;
  return {
    bundled: strict(answer.bundled),
    status:
      typeof status === "string" && (notifStatusValues as readonly string[]).includes(status)
        ? (status as NotifStatusValue)
        : "unknown",
    alert: strict(answer.alert),
    sound: strict(answer.sound),
    timeSensitive: strict(answer.timeSensitive),
    settingsApp: strict(answer.settingsApp),
  };
}

export async function requestNotifPermission(): Promise<NotifPermission> {
  const answer = await invoke("notif_request");
  if (!isPlainObject(answer)) return { granted: false, error: nativeTexts().nativeUnparsable };
  return { granted: strict(answer.granted), error: textOr(answer.error, "") };
}

export async function openNotificationSettings(): Promise<void> {
  await invoke("open_notification_settings");
}

export async function notifDrainActions(): Promise<DrainedNotifAction[]> {
  const answer = await invoke("notif_drain_actions");
  if (!Array.isArray(answer)) return [];
  const actions: DrainedNotifAction[] = [];
  for (const item of answer) {
    const action = readNotifAction(item);
    if (action !== null) actions.push(action);
  }
  return actions;
}

export const nativeNotifier: Notifier = {
  async schedule(list: NotifRequest[]): Promise<string[]> {
    const answer = await invoke("notif_schedule", { list });
    return isTextList(answer) ? answer : [nativeTexts().unparsable("notif_schedule")];
  },
  async cancel(ids: string[]): Promise<void> {
    await invoke("notif_cancel", { ids });
  },
  async cancelOcc(occIds: string[]): Promise<void> {
    await invoke("notif_cancel_occ", { occIds });
  },
  async pending(): Promise<string[]> {
    const answer = await invoke("notif_pending");
    if (isTextList(answer)) return answer;
    throw new Error(nativeTexts().unparsable("notif_pending"));
  },
};

export async function soundPreview(name?: string | null): Promise<boolean> {
  return strict(await invoke("sound_preview", { name: name ?? "" }));
}
