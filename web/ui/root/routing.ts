// Routing of what reaches the root from outside the panes: the host's events (notification
// actions, menu commands) and the window's shortcuts. Handlers read the latest screen state
// through a reference, so the listeners are added once.

import { useEffect, useRef, type RefObject } from "react";
import { moveSelection, type TaskItem } from "../../core/views";
import { listen } from "../../framework";
import type { Store } from "../../store";
import { isTypingTarget, keyCommand } from "./keys";

/** A reference that always holds the value of the last render. */
export function useLatest<T>(value: T): RefObject<T> {
  const ref = useRef(value);
  ref.current = value;
  return ref;
}

export interface MenuRoutes {
  /** "new": the settings page closes and the composer takes the cursor. */
  onNew(): void;
  onSettings(): void;
  onImport(): void;
  onCheckUpdate(): void;
}

export function useHostEvents(store: Store, routes: RefObject<MenuRoutes>): void {
  useEffect(() => {
    const stopNotif = listen("notif-action", () => void store.applyNotifActions());
    const stopMenu = listen("menu", (payload) => {
      const r = routes.current;
      if (payload === "new") r.onNew();
      else if (payload === "settings") r.onSettings();
      else if (payload === "import") r.onImport();
      else if (payload === "check-update") r.onCheckUpdate();
    });
    return () => {
      stopNotif();
      stopMenu();
    };
  }, [store, routes]);
}

/** The screen state the shortcuts read, as of the last render. */
export interface KeyState {
  visible: TaskItem[];
  selection: string | null;
  editing: boolean;
  settingsOpen: boolean;
  drawerShown: boolean;
}

export interface KeyRoutes {
  onToggle(): void;
  onComplete(item: TaskItem): void;
  stopEditing(): void;
  closeDrawer(): void;
  select(id: string | null): void;
}

export function useRootKeys(state: RefObject<KeyState>, routes: RefObject<KeyRoutes>): void {
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      const s = state.current;
      const r = routes.current;
      switch (keyCommand(e)) {
        case "toggle-sidebar":
          e.preventDefault();
          r.onToggle();
          return;
        case "complete": {
          const item = s.visible.find((i) => i.occ.id === s.selection) ?? null;
          if (s.editing || s.settingsOpen || item === null || item.occ.state === "completed") return;
          r.onComplete(item);
          return;
        }
        case "escape":
          if (s.editing) r.stopEditing();
          else if (s.drawerShown) r.closeDrawer();
          return;
        case "down":
        case "up": {
          if (s.editing || s.settingsOpen || isTypingTarget(e.target)) return;
          e.preventDefault();
          const next = moveSelection(s.visible, s.selection, e.key === "ArrowDown" ? 1 : -1);
          r.select(next);
          if (next !== null) {
            requestAnimationFrame(() => {
              const target = [...document.querySelectorAll<HTMLElement>("[data-occ]")].find((el) => el.dataset.occ === next);
              target?.scrollIntoView?.({ block: "nearest" });
            });
          }
          return;
        }
        default:
          return;
      }
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [state, routes]);
}
