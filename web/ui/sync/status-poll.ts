// Keeps the engine's status report fresh for a view that shows the sync status line: once when
// the view appears, then every interval, and on every focus of the window.

import type { SyncStatusReport } from "../../native/types";
import { syncCardTexts, syncStatusLine, type SyncStatusLine } from "../format/sync-status";

/** The settings card's interval; the sidebar footer polls every 30 s. */
export const statusPollMs = 5000;
export const sidebarStatusPollMs = 30_000;

/** Where the line's inputs come from: the status command and the sync orchestrator. */
export interface SyncStatusSource {
  syncStatus(): Promise<SyncStatusReport>;
  getLastSyncError(): string | null;
  webOutboxLength(): number;
  noteStatusReport(report: SyncStatusReport): void;
}

export interface SyncStatusPollDeps {
  source: SyncStatusSource;
  clock(): number;
  /** Subscribes to window focus; answers the remover. */
  onFocus(listener: () => void): () => void;
  setInterval(handler: () => void, ms: number): unknown;
  clearInterval(id: unknown): void;
  logError(...args: unknown[]): void;
}

function readFailedReport(): SyncStatusReport {
  return {
    supported: false,
    reason: syncCardTexts().readFailed,
    started: false,
    signedIn: false,
    lastSyncAt: null,
    lastError: null,
    pending: 0,
    inbox: 0,
    fullUploadNeeded: null,
  };
}

export interface SyncStatusPoller {
  start(): void;
  stop(): void;
  refresh(): Promise<void>;
  line(): SyncStatusLine;
}

export function createSyncStatusPoller(deps: SyncStatusPollDeps, intervalMs: number, onChange: () => void): SyncStatusPoller {
  let report: SyncStatusReport | null = null;
  let answeredAt = deps.clock();
  let timer: unknown = null;
  let removeFocus: (() => void) | null = null;
  let active = false;

  async function refresh(): Promise<void> {
    try {
      const next = await deps.source.syncStatus();
      if (!active) return;
      report = next;
      answeredAt = deps.clock();
      deps.source.noteStatusReport(next);
    } catch (error) {
      if (!active) return;
      deps.logError("[sync status]", error);
      report = readFailedReport();
    }
    onChange();
  }

  return {
    start() {
      if (active) return;
      active = true;
      void refresh();
      timer = deps.setInterval(() => void refresh(), intervalMs);
      removeFocus = deps.onFocus(() => void refresh());
    },
    stop() {
      active = false;
      if (timer !== null) deps.clearInterval(timer);
      timer = null;
      removeFocus?.();
      removeFocus = null;
    },
    refresh,
    line: () => syncStatusLine(report, deps.source.getLastSyncError(), answeredAt, deps.source.webOutboxLength()),
  };
}
