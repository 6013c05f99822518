// What the root draws from the store: the shared views of the current state at the store's
// time, for the chosen view, and the selection kept among what that view shows. The views of a
// state are computed once, whoever asks first (this render, the tray, a handler); a render for
// a new selection or a refresh on the same day costs only the selection.

import { useMemo } from "react";
import { listHistory } from "../../core/lists";
import { defaultAlertModeOf, emptyAppState, getKv, kvKeys, type AlertMode, type AppState } from "../../core/model";
import { viewsOf, type ShownView } from "../../core/state-views";
import { keepSelection, type TaskItem, type View, type ViewCounts } from "../../core/views";
import { soundSetting } from "../../reminders/sounds";
import { formatSectionDate } from "../format";

export interface RootViews extends ShownView {
  listNames: string[];
  counts: ViewCounts;
  /** The selected occurrence id: the chosen one while visible, else the next-up item, else the first. */
  selection: string | null;
  selectedItem: TaskItem | null;
}

/** What the list pane shows of a state for a view at a time; the same object while nothing it depends on changes. */
export function shownOf(state: AppState | null, view: View, now: number): ShownView {
  return viewsOf(state ?? emptyAppState)
    .at(now)
    .shown(view, formatSectionDate);
}

export function useRootViews(state: AppState | null, now: number, view: View, selectedId: string | null): RootViews {
  const views = viewsOf(state ?? emptyAppState);
  const day = views.at(now);
  const shown = day.shown(view, formatSectionDate);
  const listNames = views.listNames();
  return useMemo(() => {
    const selection = keepSelection(shown.visible, selectedId, shown.nextUp);
    // The selection is always among the visible items.
    const selectedItem = selection === null ? null : (shown.visible.find((i) => i.occ.id === selection) ?? null);
    return { ...shown, listNames, counts: day.counts, selection, selectedItem };
  }, [shown, listNames, day, selectedId]);
}

export interface StateSettings {
  history: { title: string; list: string }[];
  tipSeen: boolean;
  defaultMode: AlertMode;
  soundId: string;
}

/** The settings and suggestions the screens read from a state; "gentle" and the system sound while nothing is loaded. */
export function useStateSettings(state: AppState | null): StateSettings {
  return useMemo(
    () =>
      state === null
        ? { history: [], tipSeen: false, defaultMode: "gentle", soundId: "default" }
        : {
            history: listHistory(state),
            tipSeen: getKv(state, kvKeys.tipsListSeen) === "1",
            defaultMode: defaultAlertModeOf(state),
            soundId: soundSetting(state),
          },
    [state],
  );
}
