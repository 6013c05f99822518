// The cloud-drive backup folder as the settings group shows it: which files are backups, which
// one is the phone's newest, this computer's own backup, and the low-space advice.

import { backupSummary, readBackup } from "../core/backup";
import { is24HourClock, isEnglish, prefersMonthFirst } from "../locale";
import type { ICloudBranch, ICloudEntry, ICloudListResult } from "../native/types";
import { lowSpaceTexts } from "./texts";

export const macBackupName = "mac-latest.json";
export const dailyBackupPattern = /^daily-\d{4}\d{2}\d{2}\.json$/;
export const lowSpaceThreshold = 10 * 1024 ** 3;

export interface BackupEntry {
  name: string;
  modifiedAt: number;
  size: number;
  downloaded: boolean;
}

export type PhoneInfo = { ok: true; text: string } | { ok: false; error: string };

export interface BackupListing {
  branch: ICloudBranch;
  phone: BackupEntry | null;
  phoneInfo: PhoneInfo | null;
  mac: BackupEntry | null;
}

export type BackupListingState = { kind: "loading" } | { kind: "error"; error: string } | { kind: "ready"; data: BackupListing };

const placeholderSuffix = ".icloud";

/** The file a placeholder stands for (".name.json.icloud" is "name.json"); other names as they are. */
export function placeholderToName(rawName: string): string {
  if (rawName.startsWith(".") && rawName.endsWith(placeholderSuffix) && rawName.length > 8) {
    return rawName.slice(1, -placeholderSuffix.length);
  }
  return rawName;
}

const collator = new Intl.Collator();

function newestFirst(a: BackupEntry, b: BackupEntry): number {
  return b.modifiedAt - a.modifiedAt || collator.compare(a.name, b.name);
}

/** One entry per backup file, a downloaded file winning over its placeholder, newest first. */
export function normalizeBackupEntries(entries: readonly ICloudEntry[]): BackupEntry[] {
  const byName = new Map<string, BackupEntry>();
  for (const entry of entries) {
    const name = placeholderToName(entry.rawName);
    if (!name.endsWith(".json") || name.startsWith(".")) continue;
    const kept = byName.get(name);
    if (kept === undefined || (!kept.downloaded && entry.downloaded)) {
      byName.set(name, { name, modifiedAt: entry.modifiedAt, size: entry.size, downloaded: entry.downloaded });
    }
  }
  return [...byName.values()].sort(newestFirst);
}

export function isPhoneBackupName(name: string): boolean {
  return name === "latest.json" || dailyBackupPattern.test(name);
}

export function newestPhoneBackup(entries: readonly BackupEntry[]): BackupEntry | null {
  let best: BackupEntry | null = null;
  for (const entry of [...entries].sort(newestFirst)) {
    if (isPhoneBackupName(entry.name) && (best === null || entry.modifiedAt > best.modifiedAt)) best = entry;
  }
  return best;
}

export function findMacBackup(entries: readonly BackupEntry[]): BackupEntry | null {
  return entries.find((e) => e.name === macBackupName) ?? null;
}

export function formatGigabytes(bytes: number): string {
  return (bytes / 1024 ** 3).toFixed(1);
}

export function lowSpaceAdvice(freeBytes: number | null): string | null {
  if (freeBytes === null || !Number.isFinite(freeBytes) || freeBytes < 0 || freeBytes >= lowSpaceThreshold) return null;
  return lowSpaceTexts().mac(formatGigabytes(freeBytes));
}

export function withDiskHint(text: string, hint: string | null): string {
  return hint === null ? text : lowSpaceTexts().withHint(text, hint);
}

export function formatBackupTime(ms: number): string {
  const locale = !isEnglish() ? "zh-CN" : prefersMonthFirst() ? "en-US" : "en-GB";
  return new Date(ms).toLocaleString(locale, {
    year: "numeric",
    month: "numeric",
    day: "numeric",
    hour: "numeric",
    minute: "2-digit",
    hourCycle: is24HourClock() ? "h23" : "h12",
  });
}

/** The low-space advice of the most recent listing; the group and its notices share it. */
let diskWarning: string | null = null;

export function currentDiskWarning(): string | null {
  return diskWarning;
}

export interface ListingDeps {
  icloudList(): Promise<ICloudListResult>;
  icloudRead(name: string): Promise<string>;
}

function messageOf(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

export async function loadBackupListing(deps: ListingDeps): Promise<BackupListingState> {
  const listing = await deps.icloudList();
  diskWarning = lowSpaceAdvice(listing.freeBytes);
  if (!listing.ok) return { kind: "error", error: withDiskHint(listing.error, diskWarning) };
  const entries = normalizeBackupEntries(listing.entries);
  const phone = newestPhoneBackup(entries);
  let phoneInfo: PhoneInfo | null = null;
  if (phone !== null) {
    try {
      const read = await readBackup(() => deps.icloudRead(phone.name));
      if (read === null || read.ok) {
        phoneInfo = read === null ? null : { ok: true, text: backupSummary(read.snapshot) };
      } else {
        phoneInfo = { ok: false, error: withDiskHint(read.error, diskWarning) };
      }
    } catch (error) {
      phoneInfo = { ok: false, error: withDiskHint(messageOf(error), diskWarning) };
    }
  }
  return { kind: "ready", data: { branch: listing.branch, phone, phoneInfo, mac: findMacBackup(entries) } };
}
