// The application's one store and its sync orchestrator, over the native commands.

import { newId } from "../core/model";
import { listen } from "../framework";
import {
  icloudWrite,
  nativeNotifier,
  notifDrainActions,
  storeRead,
  storeSaveAside,
  storeWriteDocument,
  syncAckInbox,
  syncEnqueue,
  syncFullUploadDone,
  syncPeekInbox,
  syncStart,
  syncStatus,
  trayUpdate,
} from "../native";
import { createSyncOrchestrator, pageSlicer } from "../sync/orchestrator";
import { trackEvent } from "../telemetry";
import { createStoreActions } from "./actions";
import { createAppStore } from "./store";
import { createTrayRefresher } from "./tray";

const logError = (...args: unknown[]): void => console.error(...args);

export const appStore = createAppStore({
  storeRead,
  storeWrite: storeWriteDocument,
  storeSaveAside,
  notifier: nativeNotifier,
  notifDrainActions,
  icloudWrite,
  clock: () => Date.now(),
  newId,
  logError,
});

export const appSync = createSyncOrchestrator({
  native: {
    syncStart,
    // After a large pull the outbox can hold thousands of records.
    syncEnqueue: (items) => syncEnqueue(items, pageSlicer()),
    syncPeekInbox,
    // The text of a first sync's items runs to tens of megabytes.
    syncAckInbox: (items) => syncAckInbox(items, pageSlicer()),
    cancelOcc: (occIds) => nativeNotifier.cancelOcc(occIds),
    onRemoteChange: (handler) => listen("sync-remote", handler),
    syncStatus,
    syncFullUploadDone,
  },
  store: appStore,
  clock: () => Date.now(),
  logError,
});

const tray = createTrayRefresher(trayUpdate, logError);

appStore.connect({
  schedulePush: appSync.schedulePush,
  pullAndRefresh: appSync.pullAndRefresh,
  refreshTray: tray.refreshTray,
  trackEvent,
});

export const appActions = createStoreActions(appStore);
