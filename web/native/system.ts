// The framework plug-ins the settings page and the update flow drive: launch at login, the
// self-updater and the process restart. Their names carry the plug-in's prefix.

import { isPlainObject } from "../core/shape";
import { invoke, listen } from "../framework";
import { strict, textOr } from "./answers";
import { nativeTexts } from "./texts";

export async function autostartIsEnabled(): Promise<boolean> {
  return strict(await invoke("plugin:autostart|is_enabled"));
}

export async function autostartEnable(): Promise<void> {
  await invoke("plugin:autostart|enable");
}

export async function autostartDisable(): Promise<void> {
  await invoke("plugin:autostart|disable");
}

/** True only when this installation can update itself (the build has an address and a key). */
export async function updateSupported(): Promise<boolean> {
  return strict(await invoke("update_supported"));
}

/** A found update: the handle the download and the install name it by. */
export interface FoundUpdate {
  rid: number;
  version: string;
  /** The release notes, or the empty text. */
  body: string;
}

/** Null when there is no newer version. */
export async function updaterCheck(): Promise<FoundUpdate | null> {
  const answer = await invoke("plugin:updater|check");
  if (answer === null) return null;
  if (!isPlainObject(answer) || typeof answer.rid !== "number" || typeof answer.version !== "string") {
    throw new Error(nativeTexts().unparsable("plugin:updater|check"));
  }
  return { rid: answer.rid, version: answer.version, body: textOr(answer.body, "") };
}

export type DownloadEvent = { event: "Started"; contentLength: number | null } | { event: "Progress"; chunkLength: number };

/** Reads one progress event of the download with this handle; null for anything else. */
export function readDownloadEvent(payload: unknown, rid: number): DownloadEvent | null {
  if (!isPlainObject(payload) || payload.rid !== rid || !isPlainObject(payload.data)) return null;
  if (payload.event === "Started") {
    const length = payload.data.contentLength;
    return { event: "Started", contentLength: typeof length === "number" && length >= 0 ? length : null };
  }
  if (payload.event === "Progress") {
    const length = payload.data.chunkLength;
    return typeof length === "number" && length >= 0 ? { event: "Progress", chunkLength: length } : null;
  }
  return null;
}

/** Downloads and verifies the update; progress arrives through `onEvent` while it runs. */
export async function updaterDownload(rid: number, onEvent: (event: DownloadEvent) => void): Promise<void> {
  const stop = listen("updater://download", (payload) => {
    const event = readDownloadEvent(payload, rid);
    if (event !== null) onEvent(event);
  });
  try {
    await invoke("plugin:updater|download", { rid });
  } finally {
    stop();
  }
}

export async function updaterInstall(rid: number): Promise<void> {
  await invoke("plugin:updater|install", { rid });
}

/** Starts this program again once the event loop has ended. */
export async function processRestart(): Promise<void> {
  await invoke("plugin:process|restart");
}
