// The one store of the user's data. Every change runs through one serial queue: the runner
// hands the current state to an operation, records the change for synchronisation, writes the
// data file only when its content changed, and turns warnings and failures into notices.
//
// Everything that reaches outside (the data-file commands, notifications, the tray, sync and
// usage events) comes in through `StoreDeps`, so the store itself imports nothing native.

import {
  buildingStoreDocument,
  documentCountError,
  documentSizeError,
  exportBackupText,
  readStoreDocument,
  sameStoreContent,
  storeDocumentText,
  type BackupDocument,
  type StoreContent,
} from "../core/backup";
import type { OutboxEntry, SyncState } from "../core/backup/sync-section";
import { emptyAppState, getKv, type AppState } from "../core/model";
import { viewsOf } from "../core/state-views";
import type { PieceText } from "../core/piece-text";
import { runSliced, type Slicer } from "../core/slices";
import { completeOccurrence, importState, reconcileNotifications, snoozeOccurrence } from "../core/ops";
import type { ActionContext, ActionResult, Notifier } from "../core/ops";
import type { DrainedNotifAction } from "../native/types";
import { fillSyncMeta, freshSyncState, recordLocalChanges, removeSent, resetSyncMeta, seedOutbox } from "../sync/state";
import { createSerialQueue, type SerialQueue } from "./queue";
import { storeTexts } from "./texts";

export type NoticeKind = "info" | "error";

export interface Notice {
  id: number;
  text: string;
  kind: NoticeKind;
}

/** One value, replaced as a whole on each update. */
export interface AppStore {
  /** Null before loading ends and whenever the data file could not be read. */
  state: AppState | null;
  loadError: string | null;
  notices: Notice[];
  /** The time the views use for sections and texts. */
  now: number;
}

export type { ActionContext, ActionResult };

export type Operation = (state: AppState, ctx: ActionContext) => Promise<ActionResult>;

export type RunMode = "local" | "import";

/** How a run ended; `changed`: whether the data changed. */
export interface RunOutcome {
  ok: boolean;
  changed: boolean;
  result?: ActionResult;
}

/** The operations the store itself runs: refresh, notification actions, import. */
export interface StoreOperations {
  reconcileNotifications(state: AppState, ctx: ActionContext): Promise<ActionResult>;
  completeOccurrence(state: AppState, occurrenceId: string, ctx: ActionContext): Promise<ActionResult>;
  snoozeOccurrence(state: AppState, occurrenceId: string, minutes: number, ctx: ActionContext): Promise<ActionResult>;
  importState(state: AppState, snapshot: BackupDocument, ctx: ActionContext): Promise<ActionResult>;
}

export interface StoreDeps {
  storeRead(): Promise<string | null>;
  /** Writes the data file with this text; answers once it is durable. */
  storeWrite(content: PieceText): Promise<void>;
  storeSaveAside(tag: string): Promise<string | null>;
  notifier: Notifier;
  notifDrainActions(): Promise<DrainedNotifAction[]>;
  icloudWrite(name: string, text: string): Promise<number>;
  /** The task operations; tests may replace them. */
  operations?: StoreOperations;
  clock(): number;
  newId(): string;
  logError(...args: unknown[]): void;
}

/**
 * What the store reaches beyond the data file: the tray, the sync orchestrator and usage events.
 * The application connects them once at start; a hook left out sends nothing there.
 */
export interface StoreHooks {
  refreshTray(state: AppState, now: number): void | Promise<void>;
  schedulePush(urgent: boolean): void;
  pullAndRefresh(): Promise<void>;
  trackEvent(name: string, data?: Record<string, unknown>): void;
}

export const tickMs = 30_000;

const taskOperations: StoreOperations = { reconcileNotifications, completeOccurrence, snoozeOccurrence, importState };

function messageOf(error: unknown): string {
  if (error instanceof Error) return error.message;
  return typeof error === "string" ? error : String(error);
}

/** The aside copy's tag: the time as an ISO 8601 UTC text with ":" and "." replaced by "-". */
export function importAsideTag(now: number): string {
  return `before-import-${new Date(now).toISOString().replace(/[:.]/g, "-")}`;
}

export type Store = ReturnType<typeof createAppStore>;

export function createAppStore(deps: StoreDeps) {
  let store: AppStore = { state: null, loadError: null, notices: [], now: deps.clock() };
  const storeListeners: (() => void)[] = [];
  let noticeCounter = 0;
  // What the data file holds (null: nothing known to be there, so the next save writes), and
  // what it may hold without a write: the same with the outbox entries that the engine has
  // taken since removed, which the next write drops.
  let written: StoreContent | null = null;
  let settled: StoreContent | null = null;
  let currentSync: SyncState = freshSyncState("");
  let loaded = false;
  const queue: SerialQueue = createSerialQueue();
  const hooks: Partial<StoreHooks> = {};
  const operations = deps.operations ?? taskOperations;

  function updateStore(patch: Partial<AppStore>): void {
    store = { ...store, ...patch };
    for (const listener of [...storeListeners]) listener();
  }

  function subscribe(listener: () => void): () => void {
    storeListeners.push(listener);
    return () => {
      const i = storeListeners.indexOf(listener);
      if (i >= 0) storeListeners.splice(i, 1);
    };
  }

  function pushNotice(text: string, kind: NoticeKind = "info"): void {
    noticeCounter += 1;
    updateStore({ notices: [...store.notices, { id: noticeCounter, text, kind }] });
  }

  function dismissNotice(id: number): void {
    if (!store.notices.some((n) => n.id === id)) return;
    updateStore({ notices: store.notices.filter((n) => n.id !== id) });
  }

  const currentState = (): AppState | null => store.state;
  const getSetting = (key: string): string | null => (store.state === null ? null : getKv(store.state, key));

  function makeActionContext(slicer?: Slicer): ActionContext {
    const context: ActionContext = { notifier: deps.notifier, now: deps.clock(), newId: deps.newId };
    if (slicer !== undefined) context.slicer = slicer;
    return context;
  }

  /** Why nothing may be written now, or null when writing is allowed. */
  function refusal(): string | null {
    if (store.loadError !== null) return store.loadError;
    return loaded && store.state !== null ? null : storeTexts().notLoaded;
  }

  /** Whether the data file already holds this content, or holds it but for entries the engine took. */
  function isSaved(content: StoreContent): boolean {
    if (written === null) return false;
    return sameStoreContent(content, written) || (settled !== null && settled !== written && sameStoreContent(content, settled));
  }

  /**
   * The only writer of the data file. Writes only when state and sync would give another text
   * than the file holds, which is decided from what changed, without writing the text. With a
   * slicer the text is built in slices (a save after a large pull, most of whose text is new).
   */
  async function persistState(state: AppState, sync: SyncState = currentSync, slicer?: Slicer): Promise<void> {
    // A file that could not be read is never written over.
    const refused = refusal();
    if (refused !== null) throw new Error(refused);
    const now = deps.clock();
    const content = { state, sync };
    if (!isSaved(content)) {
      // Never a file that the next start would refuse.
      const tooMany = documentCountError(state.tasks.length, state.occurrences.length);
      if (tooMany !== null) throw new Error(storeTexts().tooMuchData(tooMany));
      const text = slicer === undefined ? storeDocumentText(state, sync, now) : await runSliced(buildingStoreDocument(state, sync, now), slicer);
      const tooLarge = documentSizeError(text);
      if (tooLarge !== null) throw new Error(storeTexts().tooMuchData(tooLarge));
      // Most of a text made in slices is new, and so are the bytes of its pieces.
      if (slicer !== undefined) await runSliced(text.encoding(), slicer);
      const writing = deps.storeWrite(text);
      // The host writes and syncs the file meanwhile: the page works out the views of the new
      // state now (a walk over every occurrence), so that they are drawn as soon as the write
      // is durable. Not between slices, which may hold the page only briefly.
      if (slicer === undefined) viewsOf(state).at(now);
      await writing;
      written = content;
      settled = content;
    }
    currentSync = sync;
    updateStore({ state, now });
    await hooks.refreshTray?.(state, now);
  }

  /**
   * The sync engine holds these outbox entries now. They leave the outbox in memory at once;
   * the data file drops them with the next write it needs anyway, instead of a write of its
   * own. Until then the file still lists them, so after a crash they are handed over again,
   * with the same clocks, which changes nothing anywhere.
   */
  function noteSent(entries: readonly OutboxEntry[]): void {
    const state = store.state;
    if (state === null || refusal() !== null) return;
    currentSync = removeSent(currentSync, entries);
    settled = { state, sync: currentSync };
  }

  async function run(operation: Operation, mode: RunMode, slicer?: Slicer): Promise<RunOutcome> {
    const state = store.state;
    if (state === null || !loaded) {
      pushNotice(store.loadError ?? storeTexts().notLoaded, "error");
      return { ok: false, changed: false };
    }
    try {
      const result = await operation(state, makeActionContext(slicer));
      const { changed } = result;
      if (mode === "import") {
        await persistState(result.state, resetSyncMeta(result.state, currentSync, deps.clock()));
      } else {
        const changes = recordLocalChanges(state, result.state, currentSync, deps.clock());
        await persistState(result.state, changes.sync, slicer);
        if (changes.dirty) hooks.schedulePush?.(changes.urgent);
      }
      for (const warning of result.warnings) pushNotice(storeTexts().notifWarning(warning), "error");
      return { ok: true, changed, result };
    } catch (error) {
      pushNotice(messageOf(error), "error");
      return { ok: false, changed: false };
    }
  }

  /** Queues one run; the outcome says whether it was applied and saved, and whether it changed anything. */
  function runAction(operation: Operation, mode: RunMode = "local"): Promise<RunOutcome> {
    return queue(() => run(operation, mode));
  }

  /** Queues one run and answers true when the operation was applied and saved. */
  async function ActionRunner(operation: Operation, mode: RunMode = "local"): Promise<boolean> {
    return (await runAction(operation, mode)).ok;
  }

  async function readData(): Promise<void> {
    try {
      const text = await deps.storeRead();
      const now = deps.clock();
      if (text === null) {
        currentSync = freshSyncState(deps.newId());
        loaded = true;
        updateStore({ state: { tasks: [], occurrences: [], kv: [] }, loadError: null, now });
        return;
      }
      const read = readStoreDocument(text);
      if (!read.ok) {
        updateStore({ state: null, loadError: storeTexts().fileUnreadable(read.error), now });
        return;
      }
      if (read.sync === "invalid") {
        deps.logError("[sync] 数据文件里的同步段结构不对，已重建");
        pushNotice(storeTexts().syncLocalReset, "error");
      }
      const valid = read.sync !== null && read.sync !== "invalid";
      const sync = valid ? (read.sync as SyncState) : freshSyncState(deps.newId());
      currentSync = seedOutbox(read.state, fillSyncMeta(read.state, sync, now));
      // A section that was rebuilt is written by the next save; a read one counts as written
      // with the clocks and outbox entries it gained here, which the next change carries along.
      written = valid ? { state: read.state, sync: currentSync } : null;
      settled = written;
      loaded = true;
      updateStore({ state: read.state, loadError: null, now });
    } catch (error) {
      updateStore({ state: null, loadError: storeTexts().readFailed(messageOf(error)) });
    }
  }

  async function load(): Promise<void> {
    await readData();
    // The tray leaves its "Loading…" lines now, also when the file could not be read and no
    // save will ever follow: then it shows an empty day rather than lines it cannot know.
    await hooks.refreshTray?.(store.state ?? emptyAppState, deps.clock());
  }

  /** Once at start, on the queue, so that nothing runs against a half-loaded store. */
  function loadStore(): Promise<void> {
    return queue(load);
  }

  /** With a slicer, a save it needs builds the text in slices (the refresh after a large pull). */
  async function refreshReminders(slicer?: Slicer): Promise<boolean> {
    const outcome = await queue(() => run((s, ctx) => operations.reconcileNotifications(s, ctx), "local", slicer));
    return outcome.ok;
  }

  /**
   * The periodic refresh. While the data is not loaded or could not be read, only the time
   * moves: the views already show why, and a refused refresh would raise the same error
   * notice every 30 seconds.
   */
  async function tickRefresh(): Promise<void> {
    updateStore({ now: deps.clock() });
    if (refusal() !== null) return;
    await hooks.pullAndRefresh?.();
    await refreshReminders();
  }

  /**
   * Handles the queued notification actions in their order. Before the data has loaded (or when
   * it could not be read) they are left in the native queue for a later drain, so a Done
   * pressed during start-up is not lost. A usage event follows every run the runner applied,
   * also one on an occurrence that no longer exists (the action was taken all the same); only a
   * refused or failed run sends none.
   */
  async function applyNotifActions(): Promise<void> {
    if (refusal() !== null) return;
    const actions = await deps.notifDrainActions();
    for (const action of actions) {
      if (action.action === "complete") {
        const outcome = await runAction((s, ctx) => operations.completeOccurrence(s, action.occId, ctx));
        if (outcome.ok) hooks.trackEvent?.("task_completed", { source: "notification" });
      } else if (action.action === "snooze15") {
        const outcome = await runAction((s, ctx) => operations.snoozeOccurrence(s, action.occId, 15, ctx));
        if (outcome.ok) hooks.trackEvent?.("task_snoozed", { source: "notification", minutes: 15 });
      }
    }
  }

  /**
   * Replaces the data with a backup after setting the current file aside. The notice follows
   * only once the imported data has been saved.
   */
  async function importAction(snapshot: BackupDocument): Promise<boolean> {
    let asidePath: string | null = null;
    const ok = await ActionRunner(async (state, ctx) => {
      asidePath = await deps.storeSaveAside(importAsideTag(ctx.now));
      return operations.importState(state, snapshot, ctx);
    }, "import");
    if (ok) pushNotice(asidePath === null ? storeTexts().imported : storeTexts().importedAside(asidePath));
    return ok;
  }

  function backupAction(): Promise<number> {
    return queue(async () => {
      const refused = refusal();
      if (refused !== null) throw new Error(refused);
      return deps.icloudWrite("mac-latest.json", exportBackupText(store.state!, deps.clock()));
    });
  }

  /** Connects the tray, the sync orchestrator and usage events. */
  function connect(more: Partial<StoreHooks>): void {
    Object.assign(hooks, more);
  }

  return {
    getSnapshot: (): AppStore => store,
    subscribe,
    updateStore,
    pushNotice,
    dismissNotice,
    currentState,
    getSetting,
    currentSync: (): SyncState => currentSync,
    makeActionContext,
    queue,
    persistState,
    noteSent,
    runAction,
    ActionRunner,
    loadStore,
    refreshReminders,
    tickRefresh,
    applyNotifActions,
    importAction,
    backupAction,
    connect,
  };
}
