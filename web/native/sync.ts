// The sync engine: start, hand over changes, read and acknowledge the inbox, status.

import { isPlainObject } from "../core/shape";
import { jsonArrayText, runSliced, type Slicer } from "../core/slices";
import { invoke, invokeBulk } from "../framework";
import { nativeErrorOr, numberOr, strict, textOr } from "./answers";
import { nativeTexts } from "./texts";
import type { MireloSyncItem, SyncAccountState, SyncStartResult, SyncStatusReport } from "./types";
import { readSyncItem } from "../sync/records";

export { isSyncKind, readSyncItem } from "../sync/records";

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

// Lists of records can reach tens of megabytes: they cross as their JSON text through the bulk
// lane, which the host hands to the sync core without parsing it on its main thread.

/** The items' JSON text; with a slicer it is built in slices. */
function itemsText(items: readonly MireloSyncItem[], slicer: Slicer | undefined): Promise<string> | string {
  return slicer === undefined ? JSON.stringify(items) : runSliced(jsonArrayText(items), slicer);
}

/** With a slicer the items' text (thousands of records after a large pull) is built in slices. */
export async function syncEnqueue(items: MireloSyncItem[], slicer?: Slicer): Promise<void> {
  const text = await itemsText(items, slicer);
  const answer = await invokeBulk("sync_enqueue", { items: text }, "items");
  checkBridgeResult(answer, nativeTexts().syncEnqueueFailed);
}

/**
 * Items per read of the inbox. A first sync brings tens of thousands of records: read whole, its
 * text would hold the page for one long parse; a page of this many parses in a few milliseconds,
 * and each answer comes in a turn of its own.
 */
export const inboxPageSize = 5000;

/** The inbox, oldest first, read page by page (items only join at its end until acknowledged). */
export async function syncPeekInbox(): Promise<MireloSyncItem[]> {
  const items: MireloSyncItem[] = [];
  for (let offset = 0; ; offset += inboxPageSize) {
    const answer = await invokeBulk("sync_peek_inbox", { offset, limit: inboxPageSize }, null);
    // A page that cannot be read ends this read: what it held stays for the next one.
    if (!Array.isArray(answer)) return items;
    for (const element of answer) {
      const item = readSyncItem(element);
      if (item === null) console.error("[sync] 收件箱里有无法识别的条目", element);
      else items.push(item);
    }
    if (answer.length < inboxPageSize) return items;
  }
}

/** With a slicer the items' text (tens of megabytes for a first sync) is built in slices. */
export async function syncAckInbox(items: MireloSyncItem[], slicer?: Slicer): Promise<void> {
  if (items.length === 0) return;
  const text = await itemsText(items, slicer);
  const answer = await invokeBulk("sync_ack_inbox", { items: text }, "items");
  checkBridgeResult(answer, nativeTexts().syncAckFailed);
}

const accountStates: Record<SyncAccountState, true> = {
  ok: true,
  missing: true,
  notFile: true,
  owner: true,
  mode: true,
  unreadable: true,
  malformed: true,
  server: true,
  http: true,
  database: true,
};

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
      fullUploadNeeded: null,
      account: null,
    };
  }
  const lastError = answer.lastError;
  const account = answer.account;
  return {
    supported: strict(answer.supported),
    reason: textOr(answer.reason, ""),
    started: strict(answer.started),
    signedIn: strict(answer.signedIn),
    lastSyncAt: numberOr(answer.lastSyncAt, null),
    lastError: typeof lastError === "string" && lastError.length > 0 ? lastError : null,
    pending: numberOr(answer.pending, 0),
    inbox: numberOr(answer.inbox, 0),
    fullUploadNeeded: Number.isSafeInteger(answer.fullUploadNeeded) ? (answer.fullUploadNeeded as number) : null,
    account: typeof account === "string" && Object.hasOwn(accountStates, account) ? (account as SyncAccountState) : null,
  };
}

/** Ends the lasting need for a full upload that the status report's mark stood for. */
export async function syncFullUploadDone(mark: number): Promise<void> {
  checkBridgeResult(await invoke("sync_full_upload_done", { mark }), nativeTexts().syncEnqueueFailed);
}
