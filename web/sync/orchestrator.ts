// Drives synchronisation from the page: starts the native sync once the data is loaded, uploads
// the outbox after local changes (after a pause, or at once for urgent ones), pulls and merges
// the inbox when the engine announces remote changes, on the tick and on focus, and keeps the
// last failure for the status line. When the engine reports that the server's database was
// deleted, everything this computer holds goes up again before the engine is told it is done.
//
// Every data step runs in the store's serial queue, so an upload, a pull and a user action never
// interleave their reads and writes; timers and the event handler only enqueue steps. The host
// comes in through `SyncNative`, so this module never calls it directly.

import type { OutboxEntry, SyncState } from "../core/backup/sync-section";
import type { AppState } from "../core/model";
import { runSliced, type Slicer } from "../core/slices";
import type { MireloSyncItem, SyncStartResult, SyncStatusReport } from "../native/types";
import type { SerialQueue } from "../store/queue";
import { storeTexts } from "../store/texts";
import { InboxMerge, type InboxApplyResult } from "./merge";
import { outboxItemSlices, removeSent, seedOutbox } from "./state";
import { globalTimers, syncTimeoutMs, timeoutText, withTimeout, type SyncStep, type TimerPort } from "./timeout";

export const pushDebounceMs = 2000;

/** The most items merged between two turns of the page while a large inbox is applied. */
export const mergeChunkSize = 2000;

/**
 * How long one slice of the work on a large inbox may hold the page before it takes its turn:
 * a command that must answer at once waits at most about this long behind it.
 */
export const sliceBudgetMs = 12;

/** The engine's commands and event, as the native wrappers give them. */
export interface SyncNative {
  syncStart(deviceId: string): Promise<SyncStartResult>;
  syncEnqueue(items: MireloSyncItem[]): Promise<void>;
  syncPeekInbox(): Promise<MireloSyncItem[]>;
  syncAckInbox(items: MireloSyncItem[]): Promise<void>;
  /** Removes the pending and delivered notifications of these occurrences. */
  cancelOcc(occIds: string[]): Promise<void>;
  /** Subscribes to the engine's remote-change event; answers the remover. */
  onRemoteChange(handler: () => void): () => void;
  syncStatus(): Promise<SyncStatusReport>;
  /** Ends the engine's need for a full upload that this mark stood for. */
  syncFullUploadDone(mark: number): Promise<void>;
}

/** What the orchestrator needs of the store (the application's store has all of it). */
export interface SyncStorePort {
  currentState(): AppState | null;
  currentSync(): SyncState;
  queue: SerialQueue;
  /** With a slicer, the data file's text is built in slices. */
  persistState(state: AppState, sync: SyncState, slicer?: Slicer): Promise<void>;
  /** The engine holds these outbox entries now; the data file drops them with its next write. */
  noteSent(entries: readonly OutboxEntry[]): void;
  pushNotice(text: string, kind: "info" | "error"): void;
  refreshReminders(slicer?: Slicer): Promise<boolean>;
}

export interface SyncOrchestratorDeps {
  native: SyncNative;
  store: SyncStorePort;
  clock(): number;
  logError(...args: unknown[]): void;
  timers?: TimerPort;
  /** A steady clock in milliseconds that bounds the slices of a large pull (performance.now). */
  elapsed?: () => number;
}

/** Slices of `sliceBudgetMs`, with a zero-delay timer for the page's turn. */
export function pageSlicer(timers: TimerPort = globalTimers, elapsed: () => number = () => performance.now()): Slicer {
  return {
    elapsed,
    budgetMs: sliceBudgetMs,
    pause: () => new Promise<void>((resolve) => timers.setTimeout(resolve, 0)),
  };
}

function messageOf(error: unknown): string {
  if (error instanceof Error) return error.message;
  return typeof error === "string" ? error : String(error);
}

export type SyncOrchestrator = ReturnType<typeof createSyncOrchestrator>;

export function createSyncOrchestrator(deps: SyncOrchestratorDeps) {
  const { native, store } = deps;
  const timers = deps.timers ?? globalTimers;
  const slicer = pageSlicer(timers, deps.elapsed);
  let syncStarted = false;
  let lastSyncError: string | null = null;
  // The account error that the start answered stays only until the engine reports a sign-in;
  // otherwise, with nothing to upload, "sync is paused" would stay for the whole run.
  let errorFromStart = false;
  let pushTimer: unknown = null;
  let syncSetupDone = false;
  // The full-upload mark being answered (or answered) in this run, so that the reports arriving
  // meanwhile do not queue the same upload again.
  let answeringMark: number | null = null;

  function recordError(message: string | null, fromStart = false): void {
    lastSyncError = message;
    errorFromStart = fromStart && message !== null;
  }

  const bounded = <T>(promise: Promise<T>, step: SyncStep): Promise<T> =>
    withTimeout(promise, syncTimeoutMs, timeoutText(step), timers);

  function schedulePush(urgent: boolean): void {
    // Until a start succeeded the outbox only grows in the data file; it goes up after the
    // next successful start.
    if (!syncStarted) return;
    if (pushTimer !== null) timers.clearTimeout(pushTimer);
    pushTimer = timers.setTimeout(
      () => {
        pushTimer = null;
        void pushOutbox();
      },
      urgent ? 0 : pushDebounceMs,
    );
  }

  /**
   * Answers whether the outbox, as it stood, was handed over. The entries leave the outbox in
   * memory; the data file drops them with its next write, so an upload never writes the file
   * by itself (after a crash they go up again, which changes nothing). A full upload, whose
   * batch is every record, saves that at once instead: otherwise a crash would send it all
   * again.
   */
  async function push(saveSent = false): Promise<boolean> {
    const state = store.currentState();
    if (!syncStarted || state === null) return false;
    if (store.currentSync().outbox.length === 0) return true;
    try {
      const { items, entries } = await runSliced(outboxItemSlices(state, store.currentSync()), slicer);
      if (items.length > 0) await bounded(native.syncEnqueue(items), "upload");
      recordError(null);
      if (saveSent) await store.persistState(state, removeSent(store.currentSync(), entries));
      else store.noteSent(entries);
      return true;
    } catch (error) {
      // The outbox stays as it was and goes up with the next upload.
      recordError(messageOf(error));
      deps.logError("[sync] push", error);
      return false;
    }
  }

  /**
   * One step of the serial queue: every record and tombstone into the outbox, saved, handed to
   * the engine; only then is the engine's need ended. Any failure leaves the need in place for
   * the next report (also across a restart: the engine keeps it in its files).
   */
  async function fullUpload(mark: number): Promise<void> {
    const state = store.currentState();
    let done = false;
    try {
      if (state === null) return;
      await store.persistState(state, seedOutbox(state, { ...store.currentSync(), seeded: false }));
      if (!(await push(true))) return;
      await bounded(native.syncFullUploadDone(mark), "upload");
      done = true;
    } catch (error) {
      recordError(messageOf(error));
      deps.logError("[sync] full upload", error);
    } finally {
      if (!done) answeringMark = null;
    }
  }

  function noteFullUpload(report: SyncStatusReport): Promise<void> {
    const mark = report.fullUploadNeeded;
    if (!syncStarted || mark === null || mark === answeringMark) return Promise.resolve();
    answeringMark = mark;
    return store.queue(() => fullUpload(mark));
  }

  /** Asks the engine whether the server lost its records; never fails. */
  async function checkFullUpload(): Promise<void> {
    if (!syncStarted) return;
    let report: SyncStatusReport;
    try {
      report = await bounded(native.syncStatus(), "status");
    } catch (error) {
      deps.logError("[sync] status", error);
      return;
    }
    await noteFullUpload(report);
  }

  /** One step of the serial queue; never fails. */
  async function pushOutbox(): Promise<void> {
    await store.queue(() => push());
  }

  /** Merges in slices bounded by time and by count, letting the page take its turn between them. */
  async function merge(state: AppState, sync: SyncState, items: MireloSyncItem[]): Promise<InboxApplyResult> {
    const merging = new InboxMerge(state, sync, items, deps.clock());
    while (!merging.stepFor(slicer.budgetMs, slicer.elapsed, mergeChunkSize)) await slicer.pause();
    return merging.finish();
  }

  async function pull(): Promise<number> {
    const state = store.currentState();
    if (state === null) return 0;
    let items: MireloSyncItem[];
    try {
      items = await bounded(native.syncPeekInbox(), "peek");
    } catch (error) {
      deps.logError("[sync] peekInbox", error);
      return 0;
    }
    if (items.length === 0) return 0;
    // Reading a large answer held the page already: its turn comes before the merge begins.
    if (items.length > mergeChunkSize) await slicer.pause();
    const result = await merge(state, store.currentSync(), items);
    if (result.cancelOccIds.length > 0) {
      try {
        await native.cancelOcc(result.cancelOccIds);
      } catch (error) {
        store.pushNotice(storeTexts().cancelFailed(messageOf(error)), "error");
      }
    }
    try {
      await store.persistState(result.state, result.sync, slicer);
    } catch (error) {
      // Nothing is acknowledged: the same items come back at the next pull.
      recordError(messageOf(error));
      deps.logError("[sync] commit inbox", error);
      store.pushNotice(storeTexts().remoteSaveFailed(messageOf(error)), "error");
      return 0;
    }
    try {
      // Every item read, also those the merge ignored, so that they leave the inbox.
      await bounded(native.syncAckInbox(items), "ack");
    } catch (error) {
      recordError(messageOf(error));
      deps.logError("[sync] ackInbox", error);
    }
    if (result.sync.outbox.length > 0) schedulePush(result.urgent);
    return result.applied;
  }

  /** One step of the serial queue; answers the number of applied records. */
  function pullInbox(): Promise<number> {
    return store.queue(pull);
  }

  async function pullAndRefresh(): Promise<void> {
    if (!syncSetupDone) return;
    // A pull that applied records cancelled their notifications; the refresh plans them again.
    if ((await pullInbox()) > 0) await store.refreshReminders(slicer);
    // The engine announces a database deletion with the same event.
    await checkFullUpload();
  }

  async function startSync(): Promise<void> {
    try {
      const result = await native.syncStart(store.currentSync().deviceId);
      // Unsupported: nothing goes up until the application starts again; the status line
      // shows the native reason.
      if (!result.supported) return;
      syncStarted = true;
      recordError(result.error, true);
      await pushOutbox();
      await pullAndRefresh();
    } catch (error) {
      recordError(messageOf(error));
      deps.logError("[sync] start", error);
    }
  }

  /**
   * Once, right after the data file was loaded: records an earlier run received but did not
   * apply are applied before the start, which then runs in the background.
   */
  async function setupSync(): Promise<void> {
    if (syncSetupDone || store.currentState() === null) return;
    syncSetupDone = true;
    native.onRemoteChange(() => void pullAndRefresh());
    await pullInbox();
    void startSync();
  }

  /** The status poll's report: a sign-in with no error on the engine's side ends a start-time error. */
  function noteStatusReport(report: SyncStatusReport): void {
    if (errorFromStart && report.supported && report.signedIn && report.lastError === null) recordError(null);
    void noteFullUpload(report);
  }

  return {
    schedulePush,
    pushOutbox,
    pullInbox,
    pullAndRefresh,
    setupSync,
    startSync,
    noteStatusReport,
    getLastSyncError: (): string | null => lastSyncError,
    webOutboxLength: (): number => store.currentSync().outbox.length,
  };
}
