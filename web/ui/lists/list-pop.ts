// The rows and texts of the list picker, from its search text and the lists it is given.

import { findListName, maxLists, normalizeListName } from "../../core/lists";
import { textTable } from "../../locale";

export const listPopTexts = textTable({
  zh: {
    rename: "重命名",
    deleteList: "删除分类…",
    title: "选分类",
    searchEmpty: "起个名字，比如 工作",
    search: "搜索，或输入新名字",
    searchA11y: "搜索或新建分类",
    renameA11y: "新的分类名",
    create: (name: string) => `新建「${name}」`,
    none: "无",
    count: (n: number) => `${n} 件`,
    emptyText: (max: number) => `把事情分开放，侧栏里可以一键只看某一类。一件事只放一个分类，最多 ${max} 个。`,
    foot: "↑↓ 选择 · ↩︎ 确定 · Esc 关 · 右键可改名 / 删除",
  },
  en: {
    rename: "Rename",
    deleteList: "Delete List…",
    title: "Choose a List",
    searchEmpty: "Name it, e.g. Work",
    search: "Search or type a new name",
    searchA11y: "Search or create a list",
    renameA11y: "New list name",
    create: (name: string) => `New “${name}”`,
    none: "None",
    count: (n: number) => `${n}`,
    emptyText: (max: number) => `Keep things apart and show just one list from the sidebar. Each task goes in one list, up to ${max} lists.`,
    foot: "↑↓ Select · ↩︎ Choose · Esc Close · Right-click to rename or delete",
  },
});

export type ListPopRow = { kind: "create"; name: string } | { kind: "none" } | { kind: "list"; name: string };

export function listPopQuota(count: number): string {
  return `${count} / ${maxLists}`;
}

/** Create (when the text names no list yet), none (only without a search), then the matches. */
export function listPopRows(search: string, names: readonly string[]): ListPopRow[] {
  const trimmed = search.trim();
  const rows: ListPopRow[] = [];
  if (trimmed !== "") {
    const name = normalizeListName(trimmed);
    // The normalised form is checked too: "#Work" would only duplicate "Work".
    if (name !== null && findListName(names, trimmed) === null && findListName(names, name) === null) rows.push({ kind: "create", name });
  } else {
    rows.push({ kind: "none" });
  }
  const q = trimmed.toLowerCase();
  const starts = names.filter((n) => n.toLowerCase().startsWith(q));
  const inside = q === "" ? [] : names.filter((n) => !n.toLowerCase().startsWith(q) && n.toLowerCase().includes(q));
  for (const name of [...starts, ...inside]) rows.push({ kind: "list", name });
  return rows;
}

export function isSelectedRow(row: ListPopRow, selected: string | null): boolean {
  if (row.kind === "none") return selected === null;
  return row.kind === "list" && selected !== null && row.name === selected;
}

export function rowKey(row: ListPopRow): string {
  return row.kind === "none" ? "none" : `${row.kind}:${row.name}`;
}
