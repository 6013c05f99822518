// The root view: holds the screen state (view, selection, editing, settings page, drawer,
// sidebar preference, row effects), places the panes and turns gestures into store actions.
// Notices show as toasts. The start-up steps (startup.ts), the derived views (root-views.ts) and
// the routing of host events and shortcuts (routing.ts) live beside it.

import { useCallback, useEffect, useRef, useState, type CSSProperties } from "react";
import { addList, countListTasks, normalizeListName, sameListName } from "../../core/lists";
import { kvKeys, normalizePlace, type AlertMode } from "../../core/model";
import { viewsOf } from "../../core/state-views";
import { defaultView, findCreatedItem, selectionAfterRemoval, type TaskItem, type View } from "../../core/views";
import { messageDialog } from "../../framework";
import { errorText, openMaps } from "../../native";
import { trackPageview } from "../../telemetry";
import { useAppStore, useStore, useStoreActions } from "../../store/react";
import { resultOf } from "../../core/ops/types";
import { trackEvent } from "../../telemetry";
import { buildTaskEdit, editChangeKind, type EditDraft } from "../format";
import { computeLayout, toggleSidebarPreference, useColorScheme, useReducedMotion, useWindowWidth, type PaneBox, type SidebarPreference } from "../layout";
import { shownOf, useRootViews, useStateSettings } from "./root-views";
import { useHostEvents, useLatest, useRootKeys, type KeyRoutes, type KeyState, type MenuRoutes } from "./routing";
import { vacantScreens, type RootScreens, type RowEffects } from "./screens";
import { afterNextPaint, useStartup, type RootSync } from "./startup";
import { emptyViewText, appTexts } from "./texts";
import { Toast } from "./Toast";
import { useFlowDeps } from "../settings/flow-deps";
import { importFromFile } from "../../backup";
import { checkForUpdate, installUpdate, snoozeUpdate, useUpdaterState } from "../update/app-updater";
import { UpdateBanner } from "../update/UpdateBanner";
import { appSync } from "../../store/app";
import "./app.css";

export { bootOnce, type RootSync } from "./startup";

export const completeDelayMs = 500;
export const completeApplyMs = 700;
export const flashMs = 1_200;
export const layoutAnimMs = 350;

const noEffects: RowEffects = { completing: null, collapsing: null, flash: null };

function paneStyle(box: PaneBox): CSSProperties {
  return { left: box.left, width: box.width };
}

export interface AppProps {
  screens?: RootScreens;
  sync?: RootSync;
  /** Resolves once the first frame is on the screen; the start-up waits for it. */
  painted?: () => Promise<void>;
}

export function App({ screens = vacantScreens, sync = appSync, painted = afterNextPaint }: AppProps) {
  const store = useStore();
  const snapshot = useAppStore();
  const actions = useStoreActions();
  const scheme = useColorScheme();
  const reducedMotion = useReducedMotion();
  const width = useWindowWidth();

  const [view, setView] = useState<View>(defaultView);
  const [settingsOpen, setSettingsOpen] = useState(false);
  const [selectedId, setSelectedId] = useState<string | null>(null);
  const [editing, setEditing] = useState(false);
  const [drawerOpen, setDrawerOpen] = useState(false);
  const [sidebarPreference, setSidebarPreference] = useState<SidebarPreference>("auto");
  const [animLayout, setAnimLayout] = useState(false);
  const [effects, setEffects] = useState<RowEffects>(noEffects);
  const composerInput = useRef<HTMLInputElement | null>(null);
  const updater = useUpdaterState();
  const flowDeps = useFlowDeps();
  const importFile = useCallback(() => importFromFile(flowDeps), [flowDeps]);

  const { state, now } = snapshot;
  const derived = useRootViews(state, now, view, selectedId);
  const settings = useStateSettings(state);
  const layout = computeLayout(width, sidebarPreference);
  const isDrawer = layout.mode === "drawer";
  const drawerShown = isDrawer && drawerOpen;

  // Timers and handlers read the latest values through this reference.
  const latest = useLatest({ derived, reducedMotion, view, width, sidebarPreference });

  const stopEditing = useCallback(() => setEditing(false), []);

  const onView = useCallback((next: View) => {
    setView(next);
    setSettingsOpen(false);
    setEditing(false);
    setSelectedId(null);
  }, []);

  const onSelect = useCallback((item: TaskItem) => {
    if (item.occ.id !== latest.current.derived.selection) {
      setEditing(false);
      setSelectedId(item.occ.id);
    }
    // Also for the row already selected: in the narrow layout that is how a closed drawer reopens.
    setDrawerOpen(true);
    const focused = document.activeElement;
    if (focused instanceof HTMLElement && focused !== document.body) focused.blur();
  }, []);

  /** Selects the neighbour of a removed item among what is visible now. */
  const selectAfterRemoval = useCallback(
    (previousIds: string[], removedId: string) => {
      const s = store.getSnapshot();
      if (s.state === null) return;
      const visibleNow = shownOf(s.state, latest.current.view, s.now).visible;
      setSelectedId(selectionAfterRemoval(previousIds, removedId, visibleNow.map((i) => i.occ.id)));
    },
    [store],
  );

  const onComplete = useCallback(
    (item: TaskItem) => {
      const id = item.occ.id;
      const previousIds = latest.current.derived.visible.map((i) => i.occ.id);
      const finish = async () => {
        const wasSelected = latest.current.derived.selection === id;
        if (await actions.completeAction(id)) {
          trackEvent("task_completed", { source: "app" });
          if (wasSelected) selectAfterRemoval(previousIds, id);
        }
        setEffects((e) => ({
          ...e,
          completing: e.completing === id ? null : e.completing,
          collapsing: e.collapsing === id ? null : e.collapsing,
        }));
      };
      if (latest.current.reducedMotion || !previousIds.includes(id)) {
        void finish();
        return;
      }
      setEffects((e) => ({ ...e, completing: id }));
      setTimeout(() => setEffects((e) => ({ ...e, collapsing: id })), completeDelayMs);
      setTimeout(() => void finish(), completeApplyMs);
    },
    [actions, selectAfterRemoval],
  );

  const onSnooze = useCallback(
    async (item: TaskItem) => {
      if (await actions.snoozeAction(item.occ.id, 15)) store.pushNotice(appTexts().snoozed(item.task.title));
    },
    [actions, store],
  );

  const onEdit = useCallback(
    (item: TaskItem) => {
      onSelect(item);
      setEditing(true);
    },
    [onSelect],
  );

  const onDelete = useCallback(
    async (item: TaskItem) => {
      const t = appTexts();
      const confirmed = await messageDialog(t.deleteConfirm(item.task.title), {
        title: t.deleteTitle,
        kind: "warning",
        okLabel: t.delete,
        cancelLabel: t.cancel,
      }).catch((error: unknown) => {
        store.pushNotice(errorText(error), "error");
        return false;
      });
      if (!confirmed) return;
      const id = item.occ.id;
      const previousIds = latest.current.derived.visible.map((i) => i.occ.id);
      const wasSelected = latest.current.derived.selection === id;
      if (await actions.deleteAction(id)) {
        setEditing(false);
        if (wasSelected) selectAfterRemoval(previousIds, id);
      }
    },
    [actions, store, selectAfterRemoval],
  );

  const onSave = useCallback(
    async (item: TaskItem, draft: EditDraft) => {
      const id = item.occ.id;
      let ok: boolean;
      switch (editChangeKind(item, draft, Date.now())) {
        case "none":
          ok = true;
          break;
        case "content-only":
          ok = await actions.editContentAction(id, draft.title, draft.list, normalizePlace(draft.place));
          break;
        default: {
          const built = buildTaskEdit(item, draft);
          // The editor keeps Save off for unreadable fields; a draft that still gets here stays open.
          ok = built.ok && (await actions.editTaskAction(id, built.edit));
        }
      }
      if (ok) setEditing(false);
      return ok;
    },
    [actions],
  );

  const onToggle = useCallback(() => {
    const { width: w, sidebarPreference: pref, reducedMotion: still } = latest.current;
    setSidebarPreference(toggleSidebarPreference(pref, w));
    if (still) return;
    setAnimLayout(true);
    setTimeout(() => setAnimLayout(false), layoutAnimMs);
  }, []);

  const onAddList = useCallback(
    (name: string) =>
      store.ActionRunner(async (s) => {
        const added = addList(s, name);
        if (!added.ok) throw new Error(added.error);
        return resultOf(s, added.state, []);
      }),
    [store],
  );

  const onRenameList = useCallback(
    async (oldName: string, newName: string) => {
      const ok = await actions.renameListAction(oldName, newName);
      const current = latest.current.view;
      const normalized = normalizeListName(newName);
      if (ok && current.kind === "list" && sameListName(current.name, oldName) && normalized !== null) {
        setView({ kind: "list", name: normalized });
      }
      return ok;
    },
    [actions],
  );

  const onDeleteList = useCallback(
    async (name: string) => {
      const t = appTexts();
      const s = store.currentState();
      const count = s === null ? 0 : countListTasks(s, name);
      const confirmed = await messageDialog(t.deleteListConfirm(name, count > 0 ? t.listKeeps(count) : t.listEmpty), {
        title: t.deleteListTitle,
        kind: "warning",
        okLabel: t.delete,
        cancelLabel: t.cancel,
      }).catch((error: unknown) => {
        store.pushNotice(errorText(error), "error");
        return false;
      });
      if (!confirmed) return false;
      const ok = await actions.deleteListAction(name);
      const current = latest.current.view;
      if (ok && current.kind === "list" && sameListName(current.name, name)) setView(defaultView);
      return ok;
    },
    [actions, store],
  );

  const onSubmit = useCallback(
    async (text: string, mode: AlertMode, list: string | null) => {
      const previousIds = new Set(store.currentState()?.occurrences.map((o) => o.id) ?? []);
      const submittedAt = Date.now();
      if (!(await actions.createTaskAction(text, mode, list))) return false;
      trackEvent("task_created", { source: "type", mode });
      const s = store.getSnapshot();
      if (s.state === null) return true;
      // The new items among tens of thousands: sorting them all would hold the frame that shows them.
      const id = findCreatedItem(previousIds, viewsOf(s.state).stored(), submittedAt);
      if (id === null) return true;
      const visible = shownOf(s.state, latest.current.view, s.now).visible;
      if (!visible.some((i) => i.occ.id === id)) setView(defaultView);
      setSelectedId(id);
      setEditing(false);
      if (!latest.current.reducedMotion) {
        setEffects((e) => ({ ...e, flash: id }));
        setTimeout(() => setEffects((e) => (e.flash === id ? { ...e, flash: null } : e)), flashMs);
      }
      return true;
    },
    [actions, store],
  );

  const onOpenMaps = useCallback(
    (place: string) => {
      openMaps(place).catch((error: unknown) => store.pushNotice(appTexts().mapsFailed(errorText(error)), "error"));
    },
    [store],
  );

  const closeDrawer = useCallback(() => setDrawerOpen(false), []);

  useStartup(store, sync, painted);

  const menuRoutes = useLatest<MenuRoutes>({
    onNew: () => {
      setSettingsOpen(false);
      requestAnimationFrame(() => composerInput.current?.focus());
    },
    onSettings: () => setSettingsOpen(true),
    onImport: () => void importFile(),
    onCheckUpdate: () => void checkForUpdate("manual"),
  });
  useHostEvents(store, menuRoutes);

  const keyState = useLatest<KeyState>({ visible: derived.visible, selection: derived.selection, editing, settingsOpen, drawerShown });
  const keyRoutes = useLatest<KeyRoutes>({
    onToggle,
    onComplete,
    stopEditing,
    closeDrawer,
    select: (id) => {
      setSelectedId(id);
      setEditing(false);
    },
  });
  useRootKeys(keyState, keyRoutes);

  // Page views, once the settings page has been opened.
  const settingsSeen = useRef(false);
  useEffect(() => {
    if (settingsOpen) settingsSeen.current = true;
    if (settingsSeen.current) trackPageview(settingsOpen ? "/settings" : "/home");
  }, [settingsOpen]);

  const t = appTexts();
  const { Scene, Sidebar, Quote, EmptyState, Sections, Composer, Detail, Settings } = screens;
  const listHandlers = {
    onAddList,
    onRenameList,
    onDeleteList,
    onMoveList: actions.moveListAction,
    onReorderList: actions.reorderListAction,
  };
  const shown = derived.view;
  const listName = shown.kind === "list" ? shown.name : null;
  const detailClass = ["panel-slot", "frost", "pane", "detail-pane", isDrawer ? "as-drawer" : "", drawerShown ? "open" : ""]
    .filter(Boolean)
    .join(" ");

  return (
    <div className={animLayout ? "app anim-layout" : "app"} data-scheme={scheme} data-layout={layout.mode}>
      <Scene scheme={scheme} now={now} />
      <div className="panel-slot sidebar-slot" style={paneStyle(layout.sidebar)}>
        <Sidebar
          view={shown}
          counts={derived.counts}
          listNames={derived.listNames}
          collapsed={layout.collapsed}
          settingsOpen={settingsOpen}
          onView={onView}
          onToggle={onToggle}
          onSettings={() => setSettingsOpen((open) => !open)}
          {...listHandlers}
        />
      </div>
      {settingsOpen ? (
        <main className="panel-slot frost pane settings-pane" style={paneStyle(layout.merged)}>
          <div className="pane-scroll">
            <div className="pane-body">
              <h1 className="page-title">{t.settings}</h1>
              <Settings
                defaultMode={settings.defaultMode}
                soundId={settings.soundId}
                onDefaultMode={(mode) => void actions.setDefaultModeAction(mode)}
                onImport={() => void importFile()}
              />
            </div>
          </div>
        </main>
      ) : (
        <main className="panel-slot frost pane list-pane" style={paneStyle(layout.list)}>
          <div
            className="pane-scroll"
            onClick={(e) => {
              if (e.target === e.currentTarget && isDrawer) closeDrawer();
            }}
          >
            <div className="pane-body with-dock">
              {snapshot.loadError !== null && <div className="banner error">{snapshot.loadError}</div>}
              <Quote now={now} />
              <div className="view-swap" key={viewKey(shown)}>
                {shown.kind === "list" && (
                  <div className="view-head">
                    <span className="view-hash">#</span>
                    <span className="view-name">{shown.name}</span>
                    <span className="view-count">{t.count(derived.visible.length)}</span>
                  </div>
                )}
                {shown.kind === "done" && (
                  <div className="view-head">
                    <span className="view-name">{t.completed}</span>
                    <span className="view-count">{t.count(derived.visible.length)}</span>
                  </div>
                )}
                {derived.visible.length === 0 ? (
                  <EmptyState view={shown} text={emptyViewText(shown)} scheme={scheme} />
                ) : (
                  <Sections
                    sections={derived.sections}
                    now={now}
                    nextUpId={derived.nextUp}
                    selectedId={derived.selection}
                    effects={effects}
                    listFilter={listName}
                    isDone={shown.kind === "done"}
                    onSelect={onSelect}
                    onComplete={onComplete}
                    onSnooze={(item) => void onSnooze(item)}
                    onEdit={onEdit}
                    onDelete={(item) => void onDelete(item)}
                  />
                )}
              </div>
            </div>
          </div>
          <div className="dock">
            <Composer
              now={now}
              defaultMode={settings.defaultMode}
              placeholder={listName === null ? null : t.listPlaceholder(listName)}
              listNames={derived.listNames}
              listCounts={derived.counts.byList}
              listHistory={settings.history}
              currentList={listName}
              tipSeen={settings.tipSeen}
              onTipSeen={() => void actions.setSettingAction(kvKeys.tipsListSeen, "1")}
              inputRef={composerInput}
              onSubmit={onSubmit}
              {...listHandlers}
            />
          </div>
          {drawerShown && <div className="drawer-scrim" onClick={closeDrawer} />}
        </main>
      )}
      {!settingsOpen && (
        <section className={detailClass} style={paneStyle(layout.detail)} aria-label={t.detail} aria-hidden={isDrawer && !drawerOpen}>
          <Detail
            item={derived.selectedItem}
            now={now}
            editing={editing}
            listNames={derived.listNames}
            emptyText={derived.visible.length === 0 ? t.detailEmptyNone : t.detailEmptyPick}
            onEdit={onEdit}
            onSave={onSave}
            onComplete={onComplete}
            onSnooze={(item) => void onSnooze(item)}
            onDelete={(item) => void onDelete(item)}
            onStopEditing={stopEditing}
            onOpenMaps={onOpenMaps}
          />
        </section>
      )}
      <div className="toasts" aria-live="polite">
        <UpdateBanner state={updater} onLater={snoozeUpdate} onRestart={() => void installUpdate()} />
        {snapshot.notices.map((notice) => (
          <Toast key={notice.id} notice={notice} onDismiss={store.dismissNotice} />
        ))}
      </div>
    </div>
  );
}

function viewKey(view: View): string {
  return view.kind === "list" ? `list:${view.name}` : view.kind;
}
