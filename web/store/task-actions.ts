// The actions behind the composer's submit, the editor's save and a new list. Screens never
// change the state themselves: each action is one run on the store's serial queue, and these
// wrappers add only what the screens need around an operation (the split of one line into
// several reminders, the skipping of pieces already past, and two information notices).

import { addList } from "../core/lists";
import type { AlertMode, AppState, Task } from "../core/model";
import { addTask, editTask, editTaskContent, resolveFireTime, type TaskEdit } from "../core/ops";
import { resultOf } from "../core/ops/types";
import { logSplitFailure, splitMulti, type SplitPart } from "../core/parse/split";
import { textTable } from "../locale";
import type { Store } from "./store";

export const actionTexts = textTable({
  zh: {
    taskMissing: "任务不存在",
    dateOnlyNoStrong: "只有日期的事不能设强提醒，先选个时刻",
    splitPassed: "提醒时间已过去",
    splitSkipped: (n: number) => `有 ${n} 条时间已过去，没建`,
  },
  en: {
    taskMissing: "Task not found",
    dateOnlyNoStrong: "A task with only a date can’t be an alarm. Pick a time first.",
    splitPassed: "That time has already passed",
    splitSkipped: (n: number) =>
      n === 1 ? "1 reminder was skipped: its time has passed" : `${n} reminders were skipped: their times have passed`,
  },
});

export function taskOfOccurrence(state: AppState, occurrenceId: string): Task | undefined {
  const occurrence = state.occurrences.find((o) => o.id === occurrenceId);
  return occurrence === undefined ? undefined : state.tasks.find((t) => t.id === occurrence.taskId);
}

type ActionStore = Pick<Store, "ActionRunner" | "pushNotice">;

export function createTaskActions(store: ActionStore, clock: () => number = () => Date.now()) {
  const run = store.ActionRunner;

  async function withDateOnlyAlarmNotice(action: Promise<boolean>, flag: () => boolean): Promise<boolean> {
    const ok = await action;
    if (ok && flag()) store.pushNotice(actionTexts().dateOnlyNoStrong, "info");
    return ok;
  }

  async function createSplitAction(parts: readonly SplitPart[], alertMode: AlertMode, list: string | null): Promise<boolean> {
    let skipped = 0;
    let demoted = false;
    const ok = await withDateOnlyAlarmNotice(
      run(async (initial, ctx) => {
        const kept = parts.filter((part) => !resolveFireTime(part.parse, ctx.now).expired);
        skipped = parts.length - kept.length;
        if (kept.length === 0) throw new Error(actionTexts().splitPassed);
        let state = initial;
        const warnings: string[] = [];
        const created: string[] = [];
        try {
          for (const part of kept) {
            const result = await addTask(state, part.text, alertMode, ctx, list);
            created.push(result.created.id);
            warnings.push(...result.warnings);
            state = result.state;
            if (alertMode === "strong" && result.created.dateOnly) demoted = true;
          }
        } catch (error) {
          // None of the pieces is saved, so the reminders the earlier ones scheduled must not ring.
          if (created.length > 0) await ctx.notifier.cancelOcc(created).catch(() => undefined);
          throw error;
        }
        return resultOf(initial, state, warnings);
      }),
      () => demoted,
    );
    if (ok && skipped > 0) store.pushNotice(actionTexts().splitSkipped(skipped), "info");
    return ok;
  }

  function createTaskAction(text: string, alertMode: AlertMode, list: string | null = null): Promise<boolean> {
    const parts = splitMulti(text, new Date(clock()), logSplitFailure);
    if (parts.length > 1) return createSplitAction(parts, alertMode, list);
    let demoted = false;
    return withDateOnlyAlarmNotice(
      run(async (state, ctx) => {
        const result = await addTask(state, text, alertMode, ctx, list);
        demoted = alertMode === "strong" && result.created.dateOnly;
        return result;
      }),
      () => demoted,
    );
  }

  function editTaskAction(occurrenceId: string, edit: TaskEdit): Promise<boolean> {
    const flag = edit.alertMode === "strong" && edit.dateOnly && edit.recurrence === null && edit.fireAt !== null;
    return withDateOnlyAlarmNotice(
      run((state, ctx) => editTask(state, occurrenceId, edit, ctx)),
      () => flag,
    );
  }

  function editContentAction(occurrenceId: string, title: string, list: string | null, place: string | null): Promise<boolean> {
    return run(async (state, ctx) => {
      if (taskOfOccurrence(state, occurrenceId) === undefined) throw new Error(actionTexts().taskMissing);
      return editTaskContent(state, occurrenceId, title, list, ctx, place);
    });
  }

  function createListAction(name: string): Promise<boolean> {
    return run(async (state) => {
      const added = addList(state, name);
      if (!added.ok) throw new Error(added.error);
      return resultOf(state, added.state, []);
    });
  }

  return { createTaskAction, createSplitAction, editTaskAction, editContentAction, createListAction, withDateOnlyAlarmNotice };
}

export type TaskActions = ReturnType<typeof createTaskActions>;
