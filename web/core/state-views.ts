// The derived views of one state (items, sections, counts, what each view shows), computed once
// and shared by every reader: the window, the sidebar, the selection and key routing, the tray.
// States are never changed in place, so a state object is its own cache key; a new state gets
// new views and the old ones go with it.
//
// The results are those of collectTaskItems, buildSections, sectionsForView and viewCounts
// (views.ts), which stay the definitions. What differs is the work: the items are collected once
// per state, one walk over them per day puts each into its section and counts the open ones,
// and each section is sorted on its own, without the day of an item being worked out in every
// comparison. The full list sorted by alert time, which only a few readers need, is sorted on
// first use.

import { currentUiLanguage, prefersMonthFirst } from "../locale";
import { dayStart, nextDayStart } from "./days";
import { listNamesOf, sameListName } from "./lists";
import type { AppState, Task } from "./model";
import {
  resolveView,
  sectionsOfGroups,
  type Section,
  type SectionDateText,
  type SectionKey,
  type TaskItem,
  type View,
  type ViewCounts,
} from "./views";

/** What the list pane shows for one view: its sections, their items in display order, the next-up id. */
export interface ShownView {
  /** The view as shown: a list view whose list is gone falls back to all. */
  view: View;
  sections: Section[];
  visible: TaskItem[];
  nextUp: string | null;
}

/** The views of a state on one local day (in one language): what depends on the time. */
export interface DayViews {
  /** Every section of every item: `buildSections` over all items. */
  sections: Section[];
  today: TaskItem[];
  overdue: TaskItem[];
  counts: ViewCounts;
  /** One object per view (and date-title function) for as long as the day lasts. */
  shown(view: View, sectionDate: SectionDateText): ShownView;
}

export interface StateViews {
  /** Every item of a live task, by alert time (`collectTaskItems`). */
  items(): TaskItem[];
  /** The same items in the order of the occurrences list, without sorting them. */
  stored(): TaskItem[];
  listNames(): string[];
  at(now: number): DayViews;
}

const cache = new WeakMap<AppState, StateViews>();

/** The shared views of a state; the same object for as long as the state lives. */
export function viewsOf(state: AppState): StateViews {
  let views = cache.get(state);
  if (views === undefined) {
    views = createStateViews(state);
    cache.set(state, views);
  }
  return views;
}

type Groups = Record<SectionKey, TaskItem[]>;

const openStates = new Set(["scheduled", "snoozed", "missed", "noted"]);

function createStateViews(state: AppState): StateViews {
  // Items of live tasks in the order of the occurrences list.
  let stored: TaskItem[] | null = null;
  let sorted: TaskItem[] | null = null;
  let names: string[] | null = null;
  // A window shows one day at a time; the previous day is kept for a reader still on it.
  const days = new Map<string, DayViews>();

  const walk = (): TaskItem[] => {
    if (stored !== null) return stored;
    const tasks = new Map<string, Task>();
    for (const t of state.tasks) if (!tasks.has(t.id)) tasks.set(t.id, t);
    const live: TaskItem[] = [];
    for (const occ of state.occurrences) {
      const task = tasks.get(occ.taskId);
      if (task !== undefined && task.deletedAt === null) live.push({ task, occ });
    }
    stored = live;
    return live;
  };

  const items = (): TaskItem[] => {
    // Array sort is stable: equal times keep the order of the occurrences.
    sorted ??= [...walk()].sort((a, b) => a.occ.alertAt - b.occ.alertAt);
    return sorted;
  };

  const listNames = (): string[] => (names ??= listNamesOf(state));

  const views: StateViews = {
    items,
    stored: walk,
    listNames,
    at(now) {
      const endOfToday = nextDayStart(now) - 1;
      const key = `${endOfToday}:${currentUiLanguage()}:${prefersMonthFirst() ? "m" : "d"}`;
      let day = days.get(key);
      if (day === undefined) {
        day = buildDay(walk(), listNames(), endOfToday, nextDayStart(endOfToday + 1) - 1);
        if (days.size >= 2) days.delete(days.keys().next().value as string);
        days.set(key, day);
      }
      return day;
    },
  };
  return views;
}

/**
 * Same-day order (`compareOccurrences`): timed items before the day's date-only ones, each by
 * alert time. Only a section that mixes both needs the day of each item, and it is worked out
 * once per item rather than twice per comparison.
 */
function sortByOccurrence(items: TaskItem[]): void {
  let timed = false;
  let dateOnly = false;
  for (const i of items) {
    if (i.occ.dateOnly) dateOnly = true;
    else timed = true;
  }
  if (!(timed && dateOnly)) {
    items.sort((a, b) => a.occ.alertAt - b.occ.alertAt);
    return;
  }
  const keyed = items.map((item) => ({ item, day: dayStart(item.occ.alertAt) }));
  keyed.sort((a, b) => {
    if (a.day !== b.day) return a.day - b.day;
    if (a.item.occ.dateOnly !== b.item.occ.dateOnly) return a.item.occ.dateOnly ? 1 : -1;
    return a.item.occ.alertAt - b.item.occ.alertAt;
  });
  keyed.forEach((k, index) => (items[index] = k.item));
}

const doneMoment = (item: TaskItem): number => item.occ.completedAt ?? item.occ.alertAt;

/**
 * Sections are filled in stored order and then sorted; because every sort here is stable and
 * ties at the same alert time fall back to stored order, this gives the order of sorting the
 * items by alert time first.
 */
function buildDay(stored: readonly TaskItem[], listNames: readonly string[], endOfToday: number, endOfTomorrow: number): DayViews {
  const groups: Groups = { overdue: [], today: [], tomorrow: [], later: [], notes: [], done: [] };
  // The first list name that matches a task's list, whatever the letter case.
  const nameOfKey = new Map<string, string>();
  for (const name of listNames) {
    const key = name.toLowerCase();
    if (!nameOfKey.has(key)) nameOfKey.set(key, name);
  }
  const byList: Record<string, number> = Object.create(null) as Record<string, number>;
  for (const name of listNames) byList[name] = 0;
  let all = 0;
  for (const item of stored) {
    const { state, alertAt } = item.occ;
    if (openStates.has(state)) {
      all++;
      const list = item.task.list;
      const name = list === null ? undefined : nameOfKey.get(list.toLowerCase());
      if (name !== undefined) byList[name] = (byList[name] ?? 0) + 1;
    }
    if (state === "archived" || state === "skipped") continue;
    if (state === "completed") groups.done.push(item);
    else if (state === "missed") groups.overdue.push(item);
    else if (state === "noted") groups.notes.push(item);
    else if (alertAt <= endOfToday) groups.today.push(item);
    else if (alertAt <= endOfTomorrow) groups.tomorrow.push(item);
    else groups.later.push(item);
  }
  for (const key of ["overdue", "today", "tomorrow", "later"] as const) sortByOccurrence(groups[key]);
  groups.notes.sort((a, b) => a.occ.alertAt - b.occ.alertAt);
  groups.done.sort((a, b) => doneMoment(b) - doneMoment(a) || a.occ.alertAt - b.occ.alertAt);

  const sections = sectionsOfGroups(groups);
  const counts: ViewCounts = {
    all,
    today: groups.today.length,
    overdue: groups.overdue.length,
    notes: groups.notes.length,
    byList,
  };
  const shownViews = new Map<string, { sectionDate: SectionDateText; shown: ShownView }>();
  return {
    sections,
    today: groups.today,
    overdue: groups.overdue,
    counts,
    shown(view, sectionDate) {
      const resolved = resolveView(view, listNames);
      const key = resolved.kind === "list" ? `list:${resolved.name}` : resolved.kind;
      const known = shownViews.get(key);
      if (known !== undefined && known.sectionDate === sectionDate) return known.shown;
      const viewSections = sectionsFor(resolved, sections, groups.done, sectionDate);
      const visible = viewSections.flatMap((s) => s.items);
      const today = viewSections.find((s) => s.key === "today");
      const nextUp = today?.items.find((i) => !i.occ.dateOnly)?.occ.id ?? null;
      const shown: ShownView = { view: resolved, sections: viewSections, visible, nextUp };
      shownViews.set(key, { sectionDate, shown });
      return shown;
    },
  };
}

const viewKeys: Record<Exclude<View["kind"], "done">, readonly SectionKey[]> = {
  all: ["overdue", "today", "tomorrow", "later", "notes"],
  list: ["overdue", "today", "tomorrow", "later", "notes"],
  today: ["today"],
  overdue: ["overdue"],
  notes: ["notes"],
};

function sectionsFor(view: View, sections: readonly Section[], done: readonly TaskItem[], sectionDate: SectionDateText): Section[] {
  if (view.kind === "done") return doneByDay(done, sectionDate);
  const keep = viewKeys[view.kind];
  const kept = sections.filter((s) => keep.includes(s.key));
  if (view.kind !== "list") return kept;
  // A stable sort keeps its order on any part of its input, so the list's items are the
  // sections' items filtered; only the counts in the titles change.
  const name = view.name;
  const groups: Groups = { overdue: [], today: [], tomorrow: [], later: [], notes: [], done: [] };
  for (const s of kept) groups[s.key] = s.items.filter((i) => i.task.list !== null && sameListName(i.task.list, name));
  return sectionsOfGroups(groups);
}

/** The done view: completions newest first, one section per local day (`doneSections`). */
function doneByDay(done: readonly TaskItem[], sectionDate: SectionDateText): Section[] {
  const sections: Section[] = [];
  let current: Section | null = null;
  let from = 0;
  for (const item of done) {
    const moment = doneMoment(item);
    // Newest first: one day's completions follow each other, and the day is worked out again
    // only when a completion is older than the start of the day before.
    if (current === null || !(moment >= from)) {
      from = dayStart(moment);
      current = { key: "done", title: sectionDate(moment), items: [] };
      sections.push(current);
    }
    current.items.push(item);
  }
  return sections;
}
