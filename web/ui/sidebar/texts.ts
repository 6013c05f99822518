// The sidebar's texts and its five fixed entries. "⌘" is the Control key on this platform.

import type { View, ViewCounts } from "../../core/views";
import { isEnglish, textTable } from "../../locale";

export const sidebarTexts = textTable({
  zh: {
    rename: "重命名",
    moveUp: "上移",
    moveDown: "下移",
    deleteList: "删除分类…",
    tipCount: (label: string, n: number) => `${label}  ${n} 件`,
    sidebar: "侧栏",
    lists: "分类",
    newList: "新建分类",
    settings: "设置",
    settingsTitle: "设置（Ctrl+,）",
    expand: "展开侧栏",
    collapse: "收起侧栏",
    expandTitle: "展开侧栏（Ctrl+\\）",
    collapseTitle: "收起侧栏（Ctrl+\\）",
    newListName: "新分类名",
    renameList: (name: string) => `重命名分类「${name}」`,
    listName: "分类名",
  },
  en: {
    rename: "Rename",
    moveUp: "Move Up",
    moveDown: "Move Down",
    deleteList: "Delete List…",
    tipCount: (label: string, n: number) => `${label}  ${n}`,
    sidebar: "Sidebar",
    lists: "Lists",
    newList: "New List",
    settings: "Settings",
    settingsTitle: "Settings (Ctrl+,)",
    expand: "Show Sidebar",
    collapse: "Hide Sidebar",
    expandTitle: "Show Sidebar (Ctrl+\\)",
    collapseTitle: "Hide Sidebar (Ctrl+\\)",
    newListName: "New list name",
    renameList: (name: string) => `Rename list “${name}”`,
    listName: "List name",
  },
});

export type SmartViewKind = "all" | "today" | "overdue" | "notes" | "done";

export interface SmartView {
  kind: SmartViewKind;
  zh: string;
  en: string;
  icon: string;
  /** The count the entry shows; null: none. */
  count(counts: ViewCounts): number | null;
}

export const smartViews: readonly SmartView[] = [
  { kind: "all", zh: "全部待办", en: "All", icon: "file-tray-outline", count: (c) => c.all },
  { kind: "today", zh: "今天", en: "Today", icon: "sunny-outline", count: (c) => c.today },
  { kind: "overdue", zh: "过期", en: "Overdue", icon: "time-outline", count: (c) => c.overdue },
  { kind: "notes", zh: "记录", en: "Notes", icon: "document-text-outline", count: (c) => c.notes },
  { kind: "done", zh: "已完成", en: "Completed", icon: "checkmark-circle-outline", count: () => null },
];

export function smartViewLabel(v: SmartView): string {
  return isEnglish() ? v.en : v.zh;
}

/** The key an entry carries in `data-nav-key`: the view kind, or "list:" and the list name. */
export function viewKey(view: View): string {
  return view.kind === "list" ? `list:${view.name}` : view.kind;
}

/** A collapsed entry's tooltip: the label, with the count when there is one. */
export function tooltipText(label: string, count: number | null): string {
  return count === null || count === 0 ? label : sidebarTexts().tipCount(label, count);
}

/** What a collapsed list box shows: the name's first character (a whole code point). */
export function listInitial(name: string): string {
  return [...name][0] ?? "";
}
