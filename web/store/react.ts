// How the views reach the store: a context that holds it (the application's own store unless a
// test or a preview provides another), a hook that re-renders on every store update, and the
// actions bound to the same store.

import { createContext, useContext, useMemo, useSyncExternalStore } from "react";
import { createStoreActions, type StoreActions } from "./actions";
import { appActions, appStore } from "./app";
import type { AppStore, Store } from "./store";

export const AppStoreContext = createContext<Store>(appStore);

/** The current store value; the same object until the next update. */
export function useAppStore(): AppStore {
  const store = useContext(AppStoreContext);
  return useSyncExternalStore(store.subscribe, store.getSnapshot, store.getSnapshot);
}

/** The store itself, for the root's start-up steps, the tick and the notice list. */
export function useStore(): Store {
  return useContext(AppStoreContext);
}

export function useStoreActions(): StoreActions {
  const store = useContext(AppStoreContext);
  return useMemo(() => (store === appStore ? appActions : createStoreActions(store)), [store]);
}
