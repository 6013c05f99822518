// Lists: named categories that have no records of their own. A list exists because its name is
// in the ordered setting "lists.order" or because a live task carries it. Names are compared
// ignoring case everywhere; the stored spelling is the one in the order or, for a name only a
// task uses, the one on the task.

import { textTable } from "../locale";
import { codePointLength, getKv, kvKeys, setKv, type AppState, type Task } from "./model";

export const maxListNameLength = 20;
export const maxLists = 20;
export const tagSigns: readonly string[] = ["#", "＃"];

export const listTexts = textTable({
  zh: {
    empty: "分类名不能为空",
    tooLong: (n: number) => `分类名最多 ${n} 个字`,
    duplicate: "已经有这个分类了",
    limit: (n: number) => `最多 ${n} 个分类`,
  },
  en: {
    empty: "List name can’t be empty",
    tooLong: (n: number) => `List names can be up to ${n} characters`,
    duplicate: "That list already exists",
    limit: (n: number) => `You can have up to ${n} lists`,
  },
});

export type ListErrorCode = "empty" | "too-long" | "duplicate" | "limit";

export type ListNameResult = { ok: true; name: string } | { ok: false; error: ListErrorCode };

const leadingTags = /^[#＃]+/u;

// ---- names and orders

export function normalizeListName(raw: string): string | null {
  const name = raw.trim().replace(leadingTags, "").trim().replace(/\s+/gu, " ");
  const length = codePointLength(name);
  return length === 0 || length > maxListNameLength ? null : name;
}

export function sameListName(a: string, b: string): boolean {
  return a.toLowerCase() === b.toLowerCase();
}

export function findListName(names: readonly string[], name: string): string | null {
  return names.find((n) => sameListName(n, name)) ?? null;
}

export function parseListOrder(text: string | null): string[] {
  if (text === null || text === "") return [];
  let parsed: unknown;
  try {
    parsed = JSON.parse(text);
  } catch {
    return [];
  }
  if (!Array.isArray(parsed)) return [];
  const out: string[] = [];
  for (const item of parsed) {
    if (typeof item !== "string") continue;
    const name = normalizeListName(item);
    if (name !== null && findListName(out, name) === null) out.push(name);
  }
  return out;
}

export function stringifyListOrder(names: readonly string[]): string {
  return JSON.stringify(names);
}

const collator = new Intl.Collator("zh-Hans-CN");

/** The order, then the names only tasks use, those sorted Chinese by pinyin, Latin alphabetically. */
export function mergeListOrder(order: readonly string[], usedNames: readonly (string | null)[]): string[] {
  const extra: string[] = [];
  for (const name of usedNames) {
    if (name === null || findListName(order, name) !== null || findListName(extra, name) !== null) continue;
    extra.push(name);
  }
  extra.sort(collator.compare);
  return [...order, ...extra];
}

export function validateListName(raw: string): ListNameResult {
  if (raw.trim().replace(leadingTags, "").trim() === "") return { ok: false, error: "empty" };
  const name = normalizeListName(raw);
  return name === null ? { ok: false, error: "too-long" } : { ok: true, name };
}

export function listErrorText(code: string): string {
  const t = listTexts();
  switch (code) {
    case "empty":
      return t.empty;
    case "too-long":
      return t.tooLong(maxListNameLength);
    case "duplicate":
      return t.duplicate;
    default:
      return t.limit(maxLists);
  }
}

export type AddListNameResult = { ok: true; name: string; order: string[] } | { ok: false; error: ListErrorCode };

export function addListName(order: readonly string[], names: readonly string[], raw: string): AddListNameResult {
  const valid = validateListName(raw);
  if (!valid.ok) return valid;
  if (findListName(names, valid.name) !== null) return { ok: false, error: "duplicate" };
  if (names.length >= maxLists) return { ok: false, error: "limit" };
  return { ok: true, name: valid.name, order: [...order, valid.name] };
}

export function withListName(order: readonly string[], name: string): string[] {
  return findListName(order, name) !== null ? [...order] : [...order, name];
}

export type RenameListNameResult =
  | { ok: true; name: string; order: string[]; taskIds: string[] }
  | { ok: false; error: ListErrorCode };

export function renameListName(
  order: readonly string[],
  names: readonly string[],
  tasks: readonly Task[],
  oldName: string,
  raw: string,
): RenameListNameResult {
  const valid = validateListName(raw);
  if (!valid.ok) return valid;
  const name = valid.name;
  // A change of case alone is allowed.
  if (names.some((n) => sameListName(n, name) && !sameListName(n, oldName))) return { ok: false, error: "duplicate" };
  const inOrder = order.some((n) => sameListName(n, oldName));
  const nextOrder = inOrder ? order.map((n) => (sameListName(n, oldName) ? name : n)) : [...order, name];
  const taskIds = tasks.filter((t) => t.list !== null && sameListName(t.list, oldName) && t.list !== name).map((t) => t.id);
  return { ok: true, name, order: nextOrder, taskIds };
}

export function removeListName(order: readonly string[], tasks: readonly Task[], name: string): { order: string[]; taskIds: string[] } {
  return {
    order: order.filter((n) => !sameListName(n, name)),
    taskIds: tasks.filter((t) => t.list !== null && sameListName(t.list, name)).map((t) => t.id),
  };
}

export function moveListName(order: readonly string[], usedNames: readonly (string | null)[], name: string, step: number): string[] {
  const merged = mergeListOrder(order, usedNames);
  const from = merged.findIndex((n) => sameListName(n, name));
  const to = from + step;
  if (from < 0 || to < 0 || to >= merged.length) return merged;
  const out = [...merged];
  [out[from], out[to]] = [out[to] as string, out[from] as string];
  return out;
}

/** The entry at `from` is taken out first, then inserted at `to` of what remains. */
export function reorderListName(order: readonly string[], usedNames: readonly (string | null)[], from: number, to: number): string[] {
  const merged = mergeListOrder(order, usedNames);
  const inside = (i: number) => Number.isInteger(i) && i >= 0 && i < merged.length;
  if (!inside(from) || !inside(to) || from === to) return merged;
  const out = [...merged];
  const [moved] = out.splice(from, 1);
  out.splice(to, 0, moved as string);
  return out;
}

/** Anything with a task: the list pane's items and the tray's. */
export interface HasTask {
  task: Pick<Task, "list">;
  occ: { state: string };
}

export function filterByList<T extends HasTask>(items: readonly T[], name: string | null): T[] {
  if (name === null) return [...items];
  return items.filter((i) => i.task.list !== null && sameListName(i.task.list, name));
}

const openItemStates = new Set(["scheduled", "snoozed", "missed", "noted"]);

export function activeCounts(items: readonly HasTask[], names: readonly string[]): { all: number; byList: Record<string, number> } {
  const byList: Record<string, number> = Object.create(null) as Record<string, number>;
  for (const name of names) byList[name] = 0;
  let all = 0;
  for (const item of items) {
    if (!openItemStates.has(item.occ.state)) continue;
    all++;
    const list = item.task.list;
    if (list === null) continue;
    const name = findListName(names, list);
    if (name !== null) byList[name] = (byList[name] ?? 0) + 1;
  }
  return { all, byList };
}

/** A row shows its list's name only when no list view is selected. */
export function rowListLabel(listName: string | null, viewList: string | null): string | null {
  return viewList === null ? listName : null;
}

// ---- on the state

export function listOrderOf(state: AppState): string[] {
  return parseListOrder(getKv(state, kvKeys.listsOrder));
}

export function setListOrder(state: AppState, names: readonly string[]): AppState {
  return setKv(state, kvKeys.listsOrder, stringifyListOrder(names));
}

export function liveTasks(state: AppState): Task[] {
  return state.tasks.filter((t) => t.deletedAt === null);
}

export function listNamesOf(state: AppState): string[] {
  return mergeListOrder(
    listOrderOf(state),
    liveTasks(state).map((t) => t.list),
  );
}

/** Each of those tasks whose list is not exactly `name` gets it, with `listAt` = now. */
export function setTasksList(state: AppState, taskIds: readonly string[], name: string | null, now: number): AppState {
  const wanted = new Set(taskIds);
  let touched = false;
  const tasks = state.tasks.map((t) => {
    if (!wanted.has(t.id) || t.list === name) return t;
    touched = true;
    return { ...t, list: name, listAt: now };
  });
  return touched ? { ...state, tasks } : state;
}

export type ListStateResult = { ok: true; state: AppState; name: string } | { ok: false; error: string };

export function addList(state: AppState, raw: string): ListStateResult {
  const added = addListName(listOrderOf(state), listNamesOf(state), raw);
  if (!added.ok) return { ok: false, error: listErrorText(added.error) };
  return { ok: true, state: setListOrder(state, added.order), name: added.name };
}

export function renameList(state: AppState, oldName: string, raw: string, now: number): ListStateResult {
  const renamed = renameListName(listOrderOf(state), listNamesOf(state), liveTasks(state), oldName, raw);
  if (!renamed.ok) return { ok: false, error: listErrorText(renamed.error) };
  return { ok: true, state: setTasksList(setListOrder(state, renamed.order), renamed.taskIds, renamed.name, now), name: renamed.name };
}

export function deleteList(state: AppState, name: string, now: number): { state: AppState; count: number } {
  const removed = removeListName(listOrderOf(state), liveTasks(state), name);
  return { state: setTasksList(setListOrder(state, removed.order), removed.taskIds, null, now), count: removed.taskIds.length };
}

export function countListTasks(state: AppState, name: string): number {
  return liveTasks(state).filter((t) => t.list !== null && sameListName(t.list, name)).length;
}

export function moveList(state: AppState, name: string, step: number): AppState {
  return setListOrder(
    state,
    moveListName(
      listOrderOf(state),
      liveTasks(state).map((t) => t.list),
      name,
      step,
    ),
  );
}

export function reorderList(state: AppState, from: number, to: number): AppState {
  return setListOrder(
    state,
    reorderListName(
      listOrderOf(state),
      liveTasks(state).map((t) => t.list),
      from,
      to,
    ),
  );
}

/**
 * Files a task in a list (null takes it out). The name is written in its stored spelling; a
 * name no list has yet is validated and counts against the limit of lists, like any other way
 * of adding a list, and only then joins the order.
 */
export function assignList(state: AppState, taskId: string, name: string | null, now: number): ListStateResult | { ok: true; state: AppState; name: null } {
  if (name === null) return { ok: true, state: setTasksList(state, [taskId], null, now), name: null };
  const names = listNamesOf(state);
  const known = findListName(names, name);
  let stored: string;
  let next = state;
  if (known !== null) {
    stored = known;
    const order = listOrderOf(state);
    if (findListName(order, stored) === null) next = setListOrder(state, withListName(order, stored));
  } else {
    const added = addListName(listOrderOf(state), names, name);
    if (!added.ok) return { ok: false, error: listErrorText(added.error) };
    stored = added.name;
    next = setListOrder(state, added.order);
  }
  return { ok: true, state: setTasksList(next, [taskId], stored, now), name: stored };
}

export function listHistory(state: AppState): { title: string; list: string }[] {
  const out: { title: string; list: string }[] = [];
  for (const t of state.tasks) if (t.deletedAt === null && t.list !== null) out.push({ title: t.title, list: t.list });
  return out;
}
