// The view hook behind the sync status line of the settings card and the sidebar footer.

import { useEffect, useState } from "react";
import { syncStatus } from "../../native";
import { appSync } from "../../store/app";
import { syncStatusLine, type SyncStatusLine } from "../format/sync-status";
import { createSyncStatusPoller, statusPollMs, type SyncStatusPoller, type SyncStatusSource } from "./status-poll";

export const appSyncStatusSource: SyncStatusSource = {
  syncStatus,
  getLastSyncError: appSync.getLastSyncError,
  webOutboxLength: appSync.webOutboxLength,
  noteStatusReport: appSync.noteStatusReport,
};

export function useSyncStatus(intervalMs: number = statusPollMs, source: SyncStatusSource = appSyncStatusSource): SyncStatusLine {
  const [poller, setPoller] = useState<SyncStatusPoller | null>(null);
  const [, setVersion] = useState(0);
  useEffect(() => {
    const p = createSyncStatusPoller(
      {
        source,
        clock: () => Date.now(),
        onFocus: (listener) => {
          window.addEventListener("focus", listener);
          return () => window.removeEventListener("focus", listener);
        },
        setInterval: (handler, ms) => window.setInterval(handler, ms),
        clearInterval: (id) => window.clearInterval(id as number),
        logError: (...args) => console.error(...args),
      },
      intervalMs,
      () => setVersion((v) => v + 1),
    );
    setPoller(p);
    p.start();
    return () => p.stop();
  }, [intervalMs, source]);
  return poller === null ? syncStatusLine(null, source.getLastSyncError(), Date.now(), source.webOutboxLength()) : poller.line();
}
