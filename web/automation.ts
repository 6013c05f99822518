// What the end-to-end suite drives when the page runs under WebDriver. A page can only be
// automated in builds made with the test hooks (the installed product refuses automation), so
// this never appears in the product. The suite types, completes and edits through the same store
// and actions as the screens, so that what it checks is what a user's gesture does.

import type { AlertMode } from "./core/model";
import { addTask, editTaskContent } from "./core/ops";
import { appActions, appStore } from "./store/app";

export interface AutomationHook {
  state(): unknown;
  sync(): unknown;
  add(text: string, mode: AlertMode, list?: string | null): Promise<boolean>;
  complete(occId: string): Promise<boolean>;
  snooze(occId: string, minutes: number): Promise<boolean>;
  remove(occId: string): Promise<boolean>;
  rename(occId: string, title: string): Promise<boolean>;
  /** Resolves once every queued action and sync step has run. */
  idle(): Promise<void>;
}

export function installAutomationHook(target: { __MIRELO_E2E__?: AutomationHook } = globalThis as { __MIRELO_E2E__?: AutomationHook }): void {
  if (globalThis.navigator?.webdriver !== true) return;
  target.__MIRELO_E2E__ = {
    state: () => appStore.currentState(),
    sync: () => appStore.currentSync(),
    add: (text, mode, list = null) => appStore.ActionRunner((s, ctx) => addTask(s, text, mode, ctx, list)),
    complete: appActions.completeAction,
    snooze: appActions.snoozeAction,
    remove: appActions.deleteAction,
    rename: (occId, title) =>
      appStore.ActionRunner((s, ctx) => {
        const task = s.tasks.find((t) => s.occurrences.some((o) => o.id === occId && o.taskId === t.id));
        return editTaskContent(s, occId, title, task?.list ?? null, ctx);
      }),
    idle: () => appStore.queue(async () => {}),
  };
}
