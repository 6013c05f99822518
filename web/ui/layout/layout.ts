// Where the three panes sit for a window width and the sidebar preference, and how the sidebar
// button changes that preference. All numbers are CSS pixels.

export type SidebarPreference = "auto" | "open" | "closed";
export type LayoutMode = "three" | "drawer";

export interface PaneBox {
  left: number;
  width: number;
}

export interface Layout {
  mode: LayoutMode;
  collapsed: boolean;
  sidebar: PaneBox;
  list: PaneBox;
  detail: PaneBox;
  /** List and detail together; the settings page uses it. */
  merged: PaneBox;
}

/** Below this width "auto" shows the sidebar as icons only. */
export const sidebarBreakpoint = 1100;
/** Below this width the detail pane becomes a drawer. */
export const drawerBreakpoint = 860;

const edge = 10;
const gap = 12;
const sidebarCollapsedWidth = 60;
const sidebarOpenWidth = 232;
const drawerMaxWidth = 440;
const listMinWidth = 340;
const listMaxWidth = 482;
const detailReserve = 320;

export function isSidebarCollapsed(preference: SidebarPreference, width: number): boolean {
  if (preference === "open") return false;
  if (preference === "closed") return true;
  return width < sidebarBreakpoint;
}

/** The preference after the sidebar button: back to "auto" whenever "auto" gives the new state. */
export function toggleSidebarPreference(preference: SidebarPreference, width: number): SidebarPreference {
  const collapse = !isSidebarCollapsed(preference, width);
  if (collapse === isSidebarCollapsed("auto", width)) return "auto";
  return collapse ? "closed" : "open";
}

export function computeLayout(width: number, preference: SidebarPreference): Layout {
  const collapsed = isSidebarCollapsed(preference, width);
  const sidebar: PaneBox = { left: edge, width: collapsed ? sidebarCollapsedWidth : sidebarOpenWidth };
  const listLeft = edge + sidebar.width + gap;
  if (width < drawerBreakpoint) {
    const list: PaneBox = { left: listLeft, width: Math.max(0, width - listLeft - edge) };
    const drawerWidth = Math.min(drawerMaxWidth, Math.max(0, width - 2 * edge - sidebarCollapsedWidth));
    return {
      mode: "drawer",
      collapsed,
      sidebar,
      list,
      detail: { left: width - edge - drawerWidth, width: drawerWidth },
      merged: { ...list },
    };
  }
  const open = width - listLeft - gap - edge;
  const listWidth = Math.max(listMinWidth, Math.min(listMaxWidth, open - detailReserve));
  const detailWidth = Math.max(0, open - listWidth);
  return {
    mode: "three",
    collapsed,
    sidebar,
    list: { left: listLeft, width: listWidth },
    detail: { left: listLeft + listWidth + gap, width: detailWidth },
    merged: { left: listLeft, width: listWidth + gap + detailWidth },
  };
}
