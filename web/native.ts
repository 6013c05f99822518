// One wrapper per native command. Each sends its command once, passes a rejection on
// unchanged (its reason is the native error text, already in the UI language) and checks the
// shape of the answer field by field, so nothing above it ever sees a malformed value.

import { invoke } from "./framework";
import { textTable } from "./locale";
import type {
  DrainedNotifAction,
  ICloudBranch,
  ICloudEntry,
  ICloudListResult,
  MireloSyncItem,
  NotifActionKind,
  NotifPermission,
  NotifRequest,
  NotifStatus,
  NotifStatusValue,
  Notifier,
  SyncKind,
  SyncStartResult,
  SyncStatusReport,
} from "./native-types";

export { errorText, translateNativeError, nativeErrorTable, unknownReasonEn } from "./native-errors";

export const nativeTexts = textTable({
  zh: {
    notString: (cmd: string) => `${cmd} 返回值不是字符串`,
    unparsable: (cmd: string) => `${cmd} 返回值无法解析`,
    nativeUnparsable: "原生返回无法解析",
    icloudUnknown: "iCloud 返回了无法识别的结果",
    syncUnknown: "同步返回了无法识别的结果",
    syncStartFailed: "同步启动失败",
    syncEnqueueFailed: "交给同步引擎失败",
    syncAckFailed: "确认收件箱失败",
    syncNoResponse: "同步模块没有响应",
  },
  en: {
    notString: (cmd: string) => `${cmd} didn’t return a string`,
    unparsable: (cmd: string) => `Couldn’t parse the result of ${cmd}`,
    nativeUnparsable: "Couldn’t parse the system’s response",
    icloudUnknown: "iCloud returned an unrecognized result",
    syncUnknown: "Sync returned an unrecognized result",
    syncStartFailed: "Sync failed to start",
    syncEnqueueFailed: "Couldn’t hand changes to sync",
    syncAckFailed: "Couldn’t confirm received changes",
    syncNoResponse: "Sync isn’t responding",
  },
});

// ---- shape tests

export function isPlainObject(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

export function isTextList(value: unknown): value is string[] {
  return Array.isArray(value) && value.every((item) => typeof item === "string");
}

function strict(value: unknown): boolean {
  return value === true;
}

function textOr(value: unknown, fallback: string): string {
  return typeof value === "string" ? value : fallback;
}

function numberOr<T>(value: unknown, fallback: T): number | T {
  return typeof value === "number" ? value : fallback;
}

/** The answer's own error text when it has one, else the caller's. */
export function nativeErrorOr(answer: unknown, fallback: string): string {
  const error = isPlainObject(answer) ? answer.error : undefined;
  return typeof error === "string" && error.length > 0 ? error : fallback;
}

// ---- element readers

const notifActionKinds: readonly NotifActionKind[] = ["complete", "snooze15", "open", "dismiss"];

export function readNotifAction(v: unknown): DrainedNotifAction | null {
  if (!isPlainObject(v) || typeof v.occId !== "string") return null;
  const action = v.action;
  if (typeof action !== "string" || !(notifActionKinds as readonly string[]).includes(action)) return null;
  return { action: action as NotifActionKind, occId: v.occId };
}

export function readICloudEntry(v: unknown): ICloudEntry | null {
  if (!isPlainObject(v) || typeof v.rawName !== "string" || typeof v.modifiedAt !== "number") return null;
  return { rawName: v.rawName, modifiedAt: v.modifiedAt, size: numberOr(v.size, 0), downloaded: strict(v.downloaded) };
}

const syncKinds: readonly SyncKind[] = ["task", "occurrence", "tombstone"];

export function isSyncKind(value: unknown): value is SyncKind {
  return typeof value === "string" && (syncKinds as readonly string[]).includes(value);
}

export function readSyncItem(v: unknown): MireloSyncItem | null {
  if (!isPlainObject(v)) return null;
  const { recordName, kind, payload, updatedAt, updatedBy } = v;
  if (typeof recordName !== "string" || !isSyncKind(kind) || typeof payload !== "string") return null;
  if (typeof updatedAt !== "number" || typeof updatedBy !== "string") return null;
  return { recordName, kind, payload, updatedAt, updatedBy };
}

// ---- data file

export async function storeRead(): Promise<string | null> {
  const answer = await invoke("store_read");
  if (answer === null || typeof answer === "string") return answer;
  throw new Error(nativeTexts().notString("store_read"));
}

export async function storeWrite(content: string): Promise<void> {
  await invoke("store_write", { content });
}

export async function storeSaveAside(tag: string): Promise<string | null> {
  const answer = await invoke("store_save_aside", { tag });
  return typeof answer === "string" ? answer : null;
}

export async function dataPath(): Promise<string> {
  return textOr(await invoke("data_path"), "");
}

export async function pickBackupFile(): Promise<string | null> {
  const answer = await invoke("pick_backup_file");
  if (answer === null || typeof answer === "string") return answer;
  throw new Error(nativeTexts().notString("pick_backup_file"));
}

// ---- notifications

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
    return { bundled: false, status: "unknown", alert: false, sound: false, timeSensitive: false };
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

export async function openMaps(query: string): Promise<void> {
  await invoke("open_maps", { query });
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

// ---- tray

export async function trayUpdate(count: number, items: string[]): Promise<void> {
  await invoke("tray_update", { payload: { count, items } });
}

// ---- iCloud Drive

/** Free space in bytes, or null when the host could not tell (it writes -1 then). */
export function freeBytesOf(answer: unknown): number | null {
  const value = isPlainObject(answer) ? answer.freeBytes : undefined;
  return typeof value === "number" && value >= 0 ? value : null;
}

export function normalizeBranch(value: unknown): ICloudBranch {
  return value === "container" || value === "direct" ? value : "none";
}

export function icloudErrorText(answer: unknown): string {
  return nativeErrorOr(answer, nativeTexts().icloudUnknown);
}

export async function icloudList(): Promise<ICloudListResult> {
  const answer = await invoke("icloud_list");
  if (!isPlainObject(answer)) return { ok: false, error: nativeTexts().icloudUnknown, freeBytes: null };
  if (answer.ok !== true || !Array.isArray(answer.entries)) {
    return { ok: false, error: icloudErrorText(answer), freeBytes: freeBytesOf(answer) };
  }
  const entries: ICloudEntry[] = [];
  for (const item of answer.entries) {
    const entry = readICloudEntry(item);
    if (entry !== null) entries.push(entry);
  }
  return { ok: true, branch: normalizeBranch(answer.branch), entries, freeBytes: freeBytesOf(answer) };
}

export async function icloudRead(name: string): Promise<string> {
  const answer = await invoke("icloud_read", { name });
  if (!isPlainObject(answer)) throw new Error(nativeTexts().icloudUnknown);
  if (answer.ok !== true || typeof answer.text !== "string") throw new Error(icloudErrorText(answer));
  return answer.text;
}

/** Answers the written file's modification time; the current time when the host could not read it back. */
export async function icloudWrite(name: string, text: string): Promise<number> {
  const answer = await invoke("icloud_write", { name, text });
  if (!isPlainObject(answer)) throw new Error(nativeTexts().icloudUnknown);
  if (answer.ok !== true) throw new Error(icloudErrorText(answer));
  return numberOr(answer.modifiedAt, Date.now());
}

// ---- sync

export async function syncStart(deviceId: string): Promise<SyncStartResult> {
  const answer = await invoke("sync_start", { deviceId });
  if (!isPlainObject(answer)) return { supported: false, signedIn: false, error: nativeTexts().syncUnknown };
  return {
    supported: strict(answer.supported),
    signedIn: strict(answer.signedIn),
    error: answer.ok === true ? null : nativeErrorOr(answer, nativeTexts().syncStartFailed),
  };
}

function checkBridgeResult(answer: unknown, fallback: string): void {
  if (!isPlainObject(answer)) throw new Error(nativeTexts().syncUnknown);
  if (answer.ok !== true) throw new Error(nativeErrorOr(answer, fallback));
}

export async function syncEnqueue(items: MireloSyncItem[]): Promise<void> {
  checkBridgeResult(await invoke("sync_enqueue", { items }), nativeTexts().syncEnqueueFailed);
}

export async function syncPeekInbox(): Promise<MireloSyncItem[]> {
  const answer = await invoke("sync_peek_inbox");
  if (!Array.isArray(answer)) return [];
  const items: MireloSyncItem[] = [];
  for (const element of answer) {
    const item = readSyncItem(element);
    if (item === null) console.warn("[sync] 收件箱里有无法识别的条目", element);
    else items.push(item);
  }
  return items;
}

export async function syncAckInbox(items: MireloSyncItem[]): Promise<void> {
  if (items.length === 0) return;
  checkBridgeResult(await invoke("sync_ack_inbox", { items }), nativeTexts().syncAckFailed);
}

export async function syncStatus(): Promise<SyncStatusReport> {
  const answer = await invoke("sync_status");
  if (!isPlainObject(answer)) {
    return {
      supported: false,
      reason: nativeTexts().syncNoResponse,
      started: false,
      signedIn: false,
      lastSyncAt: null,
      lastError: null,
      pending: 0,
      inbox: 0,
    };
  }
  const lastError = answer.lastError;
  return {
    supported: strict(answer.supported),
    reason: textOr(answer.reason, ""),
    started: strict(answer.started),
    signedIn: strict(answer.signedIn),
    lastSyncAt: numberOr(answer.lastSyncAt, null),
    lastError: typeof lastError === "string" && lastError.length > 0 ? lastError : null,
    pending: numberOr(answer.pending, 0),
    inbox: numberOr(answer.inbox, 0),
  };
}
