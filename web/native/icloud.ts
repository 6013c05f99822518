// The cloud-drive backup folder: listing, reading and writing backup files.

import { isPlainObject } from "../core/shape";
import { invoke, invokeBulk } from "../framework";
import { nativeErrorOr, numberOr, strict } from "./answers";
import { nativeTexts } from "./texts";
import type { ICloudBranch, ICloudEntry, ICloudListResult } from "./types";

export function readICloudEntry(v: unknown): ICloudEntry | null {
  if (!isPlainObject(v) || typeof v.rawName !== "string" || typeof v.modifiedAt !== "number") return null;
  return { rawName: v.rawName, modifiedAt: v.modifiedAt, size: numberOr(v.size, 0), downloaded: strict(v.downloaded) };
}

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
  // A backup can be tens of megabytes: its answer comes through the bulk lane.
  const answer = await invokeBulk("icloud_read", { name }, null);
  if (!isPlainObject(answer)) throw new Error(nativeTexts().icloudUnknown);
  if (answer.ok !== true || typeof answer.text !== "string") throw new Error(icloudErrorText(answer));
  return answer.text;
}

/** Answers the written file's modification time; the current time when the host could not read it back. */
export async function icloudWrite(name: string, text: string): Promise<number> {
  const answer = await invokeBulk("icloud_write", { name, text }, "text");
  if (!isPlainObject(answer)) throw new Error(nativeTexts().icloudUnknown);
  if (answer.ok !== true) throw new Error(icloudErrorText(answer));
  return numberOr(answer.modifiedAt, Date.now());
}
