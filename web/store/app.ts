// The application's one store, over the native commands.

import { newId } from "../core/model";
import { icloudWrite, nativeNotifier, notifDrainActions, storeRead, storeSaveAside, storeWrite } from "../native";
import { createStoreActions } from "./actions";
import { createAppStore } from "./store";

export const appStore = createAppStore({
  storeRead,
  storeWrite,
  storeSaveAside,
  notifier: nativeNotifier,
  notifDrainActions,
  icloudWrite,
  clock: () => Date.now(),
  newId,
  logError: (...args) => console.error(...args),
});

export const appActions = createStoreActions(appStore);
