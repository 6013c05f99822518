// The backup flows over the host's commands and the current store.

import { useMemo } from "react";
import type { FlowDeps, ListingDeps } from "../../backup";
import { messageDialog } from "../../framework";
import { icloudList, icloudRead, pickBackupFile } from "../../native";
import { useStore, useStoreActions } from "../../store/react";

export const nativeListingDeps: ListingDeps = { icloudList, icloudRead };

export function useFlowDeps(): FlowDeps {
  const store = useStore();
  const actions = useStoreActions();
  return useMemo(
    () => ({
      icloudRead,
      pickBackupFile,
      messageDialog,
      importAction: actions.importAction,
      backupAction: actions.backupAction,
      pushNotice: store.pushNotice,
    }),
    [store, actions],
  );
}
