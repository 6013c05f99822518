// Shapes of what crosses the command channel: what the page sends to the host and what the
// wrappers in this folder hand on after checking an answer.

/** One notification to schedule; the host writes absent `sound` as null and absent `actions` as true. */
export interface NotifRequest {
  id: string;
  /** The occurrence id, or "day-digest" for a digest. */
  occId: string;
  title: string;
  body: string;
  /** Milliseconds since the Unix epoch. */
  fireAt: number;
  timeSensitive: boolean;
  /** Null for the system sound, else a sound file name of the application. */
  sound?: string | null;
  /** Whether the complete and snooze buttons are shown; true when absent. */
  actions?: boolean;
}

export type NotifActionKind = "complete" | "snooze15" | "open" | "dismiss";

/** One action taken on a delivered notification, as the host queues it. */
export interface NotifAction {
  action: NotifActionKind;
  occId: string;
  notifId: string;
}

/** A drained action as the page keeps it: the notification id is not needed. */
export interface DrainedNotifAction {
  action: NotifActionKind;
  occId: string;
}

export type NotifStatusValue = "notDetermined" | "denied" | "authorized" | "provisional" | "unavailable" | "unknown";

export interface NotifStatus {
  bundled: boolean;
  status: NotifStatusValue;
  alert: boolean;
  sound: boolean;
  timeSensitive: boolean;
  /** Whether a desktop settings program for notifications is installed. */
  settingsApp: boolean;
}

export interface NotifPermission {
  granted: boolean;
  /** Empty when the system reported no error. */
  error: string;
}

export interface TrayPayload {
  count: number;
  items: string[];
}

export type ICloudBranch = "container" | "direct" | "none";

export interface ICloudEntry {
  rawName: string;
  modifiedAt: number;
  size: number;
  downloaded: boolean;
}

export type ICloudListResult =
  | { ok: false; error: string; freeBytes: number | null }
  | { ok: true; branch: ICloudBranch; entries: ICloudEntry[]; freeBytes: number | null };

export type SyncKind = "task" | "occurrence" | "tombstone";

export interface MireloSyncItem {
  /** The kind, ":" and the record's id. */
  recordName: string;
  kind: SyncKind;
  /** The record's payload as compact JSON text. */
  payload: string;
  updatedAt: number;
  updatedBy: string;
}

export interface SyncStartResult {
  supported: boolean;
  signedIn: boolean;
  /** Null when the native start answered ok. */
  error: string | null;
}

/**
 * The account file as the native side found it at the report: usable ("ok"), absent
 * ("missing"), or what keeps it from being used.
 */
export type SyncAccountState = "ok" | "missing" | "notFile" | "owner" | "mode" | "unreadable" | "malformed" | "server" | "http" | "database";

export interface SyncStatusReport {
  supported: boolean;
  reason: string;
  started: boolean;
  signedIn: boolean;
  lastSyncAt: number | null;
  lastError: string | null;
  pending: number;
  inbox: number;
  /** The mark of a server database deletion that everything must be uploaded again after; null when none. */
  fullUploadNeeded: number | null;
  /** The account file; null (or absent) when the report does not say. */
  account?: SyncAccountState | null;
}
