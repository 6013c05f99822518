// What the list pane shows: occurrences with their tasks, grouped into sections for the view
// chosen in the sidebar, the counts beside the views, and the rules that keep, move and restore
// the selected row. Pure computation over a state and the store's time.

import { textTable } from "../locale";
import { dayStart, nextDayStart } from "./days";
import { activeCounts, filterByList, findListName } from "./lists";
import { compareOccurrences, type AppState, type Occurrence, type Task } from "./model";

export interface TaskItem {
  task: Task;
  occ: Occurrence;
}

export type SectionKey = "overdue" | "today" | "tomorrow" | "later" | "notes" | "done";

export interface Section {
  key: SectionKey;
  title: string;
  items: TaskItem[];
}

export type View = { kind: "all" | "today" | "overdue" | "notes" | "done" } | { kind: "list"; name: string };

export const defaultView: View = { kind: "all" };

export interface ViewCounts {
  all: number;
  today: number;
  overdue: number;
  notes: number;
  byList: Record<string, number>;
}

/** The date title of a group of the done view, from the display formatting. */
export type SectionDateText = (ms: number) => string;

export const sectionTexts = textTable({
  zh: {
    overdue: (n: number) => `过期 ${n}`,
    today: "今天",
    tomorrow: "明天",
    later: "更晚",
    notes: (n: number) => `记录 ${n}`,
    done: (n: number) => `已完成 ${n}`,
  },
  en: {
    overdue: (n: number) => `Overdue ${n}`,
    today: "Today",
    tomorrow: "Tomorrow",
    later: "Later",
    notes: (n: number) => `Notes ${n}`,
    done: (n: number) => `Completed ${n}`,
  },
});

/** Items of live tasks, by alert time; equal times keep the order of the occurrences. */
export function collectTaskItems(state: AppState): TaskItem[] {
  const tasks = new Map<string, Task>();
  for (const t of state.tasks) if (!tasks.has(t.id)) tasks.set(t.id, t);
  const items: TaskItem[] = [];
  for (const occ of state.occurrences) {
    const task = tasks.get(occ.taskId);
    if (task !== undefined && task.deletedAt === null) items.push({ task, occ });
  }
  // Array sort is stable.
  return items.sort((a, b) => a.occ.alertAt - b.occ.alertAt);
}

function doneMoment(item: TaskItem): number {
  return item.occ.completedAt ?? item.occ.alertAt;
}

function newestDoneFirst(items: TaskItem[]): TaskItem[] {
  return items.sort((a, b) => doneMoment(b) - doneMoment(a));
}

const sectionOrder: readonly SectionKey[] = ["overdue", "today", "tomorrow", "later", "notes", "done"];

/** The sections of the groups that have items, in section order and titled. */
export function sectionsOfGroups(groups: Readonly<Record<SectionKey, TaskItem[]>>): Section[] {
  const t = sectionTexts();
  const titles: Record<SectionKey, string> = {
    overdue: t.overdue(groups.overdue.length),
    today: t.today,
    tomorrow: t.tomorrow,
    later: t.later,
    notes: t.notes(groups.notes.length),
    done: t.done(groups.done.length),
  };
  return sectionOrder.filter((key) => groups[key].length > 0).map((key) => ({ key, title: titles[key], items: groups[key] }));
}

/**
 * Today ends at the start of tomorrow and tomorrow at the start of the day after, both by local
 * calendar days: on a daylight-saving day a fixed 24-hour tomorrow would end an hour early or
 * late and put instances into the wrong section.
 */
export function buildSections(items: readonly TaskItem[], now: number): Section[] {
  const endOfToday = nextDayStart(now) - 1;
  const endOfTomorrow = nextDayStart(nextDayStart(now)) - 1;
  const groups: Record<SectionKey, TaskItem[]> = { overdue: [], today: [], tomorrow: [], later: [], notes: [], done: [] };
  for (const item of items) {
    const { state, alertAt } = item.occ;
    if (state === "archived" || state === "skipped") continue;
    if (state === "completed") groups.done.push(item);
    else if (state === "missed") groups.overdue.push(item);
    else if (state === "noted") groups.notes.push(item);
    else if (alertAt <= endOfToday) groups.today.push(item);
    else if (alertAt <= endOfTomorrow) groups.tomorrow.push(item);
    else groups.later.push(item);
  }
  const byOccurrence = (a: TaskItem, b: TaskItem) => compareOccurrences(a.occ, b.occ);
  for (const key of ["overdue", "today", "tomorrow", "later"] as const) groups[key].sort(byOccurrence);
  newestDoneFirst(groups.done);
  return sectionsOfGroups(groups);
}

export function todayAndOverdue(sections: readonly Section[]): { today: TaskItem[]; overdue: TaskItem[] } {
  return {
    today: sections.find((s) => s.key === "today")?.items ?? [],
    overdue: sections.find((s) => s.key === "overdue")?.items ?? [],
  };
}

export function sameView(a: View, b: View): boolean {
  if (a.kind === "list" || b.kind === "list") return a.kind === "list" && b.kind === "list" && a.name === b.name;
  return a.kind === b.kind;
}

export function resolveView(view: View, listNames: readonly string[]): View {
  if (view.kind !== "list") return view;
  const name = findListName(listNames, view.name);
  return name === null ? defaultView : { kind: "list", name };
}

/**
 * Completions newest first, one section per local day. Groups are told apart by their day, not
 * by the date title, which carries no year (a completion of the same date a year ago is a day
 * of its own).
 */
export function doneSections(items: readonly TaskItem[], sectionDate: SectionDateText): Section[] {
  const done = newestDoneFirst(items.filter((i) => i.occ.state === "completed"));
  const sections: Section[] = [];
  const byDay = new Map<number, Section>();
  for (const item of done) {
    const day = dayStart(doneMoment(item));
    let section = byDay.get(day);
    if (section === undefined) {
      section = { key: "done", title: sectionDate(doneMoment(item)), items: [] };
      byDay.set(day, section);
      sections.push(section);
    }
    section.items.push(item);
  }
  return sections;
}

const viewSections: Record<"all" | "list" | "today" | "overdue" | "notes", readonly SectionKey[]> = {
  all: ["overdue", "today", "tomorrow", "later", "notes"],
  list: ["overdue", "today", "tomorrow", "later", "notes"],
  today: ["today"],
  overdue: ["overdue"],
  notes: ["notes"],
};

export function sectionsForView(items: readonly TaskItem[], view: View, now: number, sectionDate: SectionDateText): Section[] {
  if (view.kind === "done") return doneSections(items, sectionDate);
  const shown = view.kind === "list" ? filterByList(items, view.name) : items;
  const keep = viewSections[view.kind];
  return buildSections(shown, now).filter((s) => keep.includes(s.key));
}

export function flattenSections(sections: readonly Section[]): TaskItem[] {
  return sections.flatMap((s) => s.items);
}

export function nextUpId(sections: readonly Section[]): string | null {
  const today = sections.find((s) => s.key === "today");
  return today?.items.find((i) => !i.occ.dateOnly)?.occ.id ?? null;
}

export function viewCounts(items: readonly TaskItem[], listNames: readonly string[], now: number): ViewCounts {
  const { all, byList } = activeCounts(items, listNames);
  const sections = buildSections(items, now);
  const count = (key: SectionKey) => sections.find((s) => s.key === key)?.items.length ?? 0;
  return { all, today: count("today"), overdue: count("overdue"), notes: count("notes"), byList };
}

// ---- selection (ids are occurrence ids)

export function keepSelection(visibleItems: readonly TaskItem[], selectedId: string | null, fallbackId: string | null): string | null {
  const visible = (id: string | null) => id !== null && visibleItems.some((i) => i.occ.id === id);
  if (visible(selectedId)) return selectedId;
  if (visible(fallbackId)) return fallbackId;
  return visibleItems[0]?.occ.id ?? null;
}

export function moveSelection(items: readonly TaskItem[], selectedId: string | null, step: number): string | null {
  if (items.length === 0) return null;
  const at = selectedId === null ? -1 : items.findIndex((i) => i.occ.id === selectedId);
  if (at < 0) return (step > 0 ? items[0] : items[items.length - 1])?.occ.id ?? null;
  const to = Math.min(items.length - 1, Math.max(0, at + step));
  return items[to]?.occ.id ?? null;
}

export function selectionAfterRemoval(previousIds: readonly string[], removedId: string, remainingIds: readonly string[]): string | null {
  const remaining = new Set(remainingIds);
  const at = previousIds.indexOf(removedId);
  if (at < 0) return remainingIds[0] ?? null;
  for (let i = at + 1; i < previousIds.length; i++) if (remaining.has(previousIds[i] as string)) return previousIds[i] as string;
  for (let i = at - 1; i >= 0; i--) if (remaining.has(previousIds[i] as string)) return previousIds[i] as string;
  return null;
}

/**
 * The item a submission made: among the items whose occurrence is new, by alert time (ties in
 * the given order), the first whose task was created at or after the submission, else the
 * first. `items` may come in any order: only the few new ones are sorted.
 */
export function findCreatedItem(previousIds: ReadonlySet<string> | readonly string[], items: readonly TaskItem[], submittedAt: number): string | null {
  const previous = previousIds instanceof Set ? previousIds : new Set(previousIds as readonly string[]);
  const fresh = items.filter((i) => !previous.has(i.occ.id)).sort((a, b) => a.occ.alertAt - b.occ.alertAt);
  return (fresh.find((i) => i.task.createdAt >= submittedAt) ?? fresh[0])?.occ.id ?? null;
}
