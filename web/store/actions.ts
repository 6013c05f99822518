// The thin actions the screens call: each queues one run of one operation and answers whether
// it was applied and saved.

import { deleteList, moveList, renameList, reorderList } from "../core/lists";
import { kvKeys, setKv, type AlertMode, type AppState } from "../core/model";
import { completeOccurrence, deleteOccurrence, setSound, snoozeOccurrence } from "../core/ops";
import { resultOf } from "../core/ops/types";
import type { ActionResult, Store } from "./store";
import { createTaskActions } from "./task-actions";

function plain(before: AppState, after: AppState): ActionResult {
  return resultOf(before, after, []);
}

/** Every entry with the key goes; a text is then stored once, at the end. */
export function withSetting(state: AppState, key: string, value: string | null): AppState {
  return value === null ? { ...state, kv: state.kv.filter((e) => e.key !== key) } : setKv(state, key, value);
}

export function createStoreActions(store: Store) {
  const run = store.ActionRunner;
  return {
    completeAction: (occurrenceId: string) => run((s, ctx) => completeOccurrence(s, occurrenceId, ctx)),
    snoozeAction: (occurrenceId: string, minutes: number) => run((s, ctx) => snoozeOccurrence(s, occurrenceId, minutes, ctx)),
    deleteAction: (occurrenceId: string) => run((s, ctx) => deleteOccurrence(s, occurrenceId, ctx)),
    renameListAction: (oldName: string, newName: string) =>
      run(async (s, ctx) => {
        const renamed = renameList(s, oldName, newName, ctx.now);
        if (!renamed.ok) throw new Error(renamed.error);
        return plain(s, renamed.state);
      }),
    deleteListAction: (name: string) => run(async (s, ctx) => plain(s, deleteList(s, name, ctx.now).state)),
    moveListAction: (name: string, step: -1 | 1) => run(async (s) => plain(s, moveList(s, name, step))),
    reorderListAction: (from: number, to: number) => run(async (s) => plain(s, reorderList(s, from, to))),
    setDefaultModeAction: (mode: AlertMode) => run(async (s) => plain(s, setKv(s, kvKeys.defaultAlertMode, mode))),
    setSettingAction: (key: string, value: string | null) => run(async (s) => plain(s, withSetting(s, key, value))),
    changeSoundAction: (soundId: string) => run((s, ctx) => setSound(s, soundId, ctx)),
    ...createTaskActions(store),
    importAction: store.importAction,
    backupAction: store.backupAction,
  };
}

export type StoreActions = ReturnType<typeof createStoreActions>;
