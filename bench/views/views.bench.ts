// How to run (from web/): npx vitest bench --run ../bench/views
//
// The derived views at 10,000 tasks and 50,000 occurrences: what the window (items, sections,
// counts, selection) and the tray lines take from one new state, once with each consumer
// computing its own from the view functions, once from the views shared per state.

import { bench, describe } from "vitest";
import { localTime } from "../../web/core/days";
import type { AppState, Occurrence, OccurrenceState, Task } from "../../web/core/model";
import { listHistory, listNamesOf } from "../../web/core/lists";
import {
  buildSections,
  collectTaskItems,
  flattenSections,
  keepSelection,
  nextUpId,
  resolveView,
  sectionsForView,
  todayAndOverdue,
  viewCounts,
  type View,
} from "../../web/core/views";
import { viewsOf } from "../../web/core/state-views";
import { setLanguage } from "../../web/locale";
import { trayLines } from "../../web/store/tray";
import { formatSectionDate, formatTime } from "../../web/ui/format/time";

const taskCount = 10_000;
const occurrencesPerTask = 5;
const day = 86_400_000;
const now = localTime(2026, 9, 20, 14, 30);

function lcg(seed: number): () => number {
  let s = seed >>> 0;
  return () => {
    s = (Math.imul(s, 1_664_525) + 1_013_904_223) >>> 0;
    return s / 2 ** 32;
  };
}

/** Years of use: finished past instances, one open instance ahead per task, some notes and lists. */
function buildState(): AppState {
  const rand = lcg(7);
  const tasks: Task[] = [];
  const occurrences: Occurrence[] = [];
  const past: OccurrenceState[] = ["completed", "completed", "skipped", "missed"];
  const lists = ["工作", "Home", "Errands"];
  for (let i = 0; i < taskCount; i++) {
    const task: Task = {
      id: `task-${i}`,
      title: `Task number ${i}`,
      rawInput: `task ${i}`,
      plannedAt: now,
      recurrence: null,
      alertMode: "gentle",
      createdAt: now - Math.floor(rand() * 300 * day),
      deletedAt: rand() < 0.02 ? now : null,
      list: rand() < 0.4 ? (lists[Math.floor(rand() * lists.length)] ?? null) : null,
      listAt: 0,
      durationMin: null,
      place: null,
      leadMin: 0,
    };
    tasks.push(task);
    for (let k = 0; k < occurrencesPerTask; k++) {
      const ahead = k === occurrencesPerTask - 1;
      const alertAt = ahead ? now - 2 * day + Math.floor(rand() * 60 * day) : now - Math.floor(rand() * 300 * day);
      const roll = rand();
      const state: OccurrenceState = ahead ? (roll < 0.05 ? "noted" : roll < 0.1 ? "snoozed" : "scheduled") : (past[Math.floor(roll * 4)] as OccurrenceState);
      occurrences.push({
        id: `${task.id}@${alertAt}-${k}`,
        taskId: task.id,
        plannedAt: alertAt,
        alertAt,
        state,
        waveAlarmIds: [],
        snoozeCount: state === "snoozed" ? 1 : 0,
        completedAt: state === "completed" ? alertAt + 60_000 : null,
        dateOnly: ahead && rand() < 0.2,
      });
    }
  }
  return { tasks, occurrences, kv: [] };
}

setLanguage("en");
const state = buildState();
const allView: View = { kind: "all" };
const listView: View = { kind: "list", name: "Home" };

/** The tray's lines as it made them from a state of its own. */
function ownTrayLines(s: AppState) {
  const { today, overdue } = todayAndOverdue(buildSections(collectTaskItems(s), now));
  const lines = today.slice(0, 12).map(({ task, occ }) => `${occ.dateOnly ? "All day" : formatTime(occ.alertAt)}  ${task.title}`);
  return { count: today.length, lines: [`${overdue.length} overdue`, ...lines] };
}

/** What the window derived on each render, and the tray on each save, each on its own. */
function eachOnItsOwn(s: AppState, view: View, selectedId: string | null) {
  const items = collectTaskItems(s);
  const listNames = listNamesOf(s);
  const shown = resolveView(view, listNames);
  const sections = sectionsForView(items, shown, now, formatSectionDate);
  const visible = flattenSections(sections);
  const nextUp = nextUpId(sections);
  const counts = viewCounts(items, listNames, now);
  const history = listHistory(s);
  const selection = keepSelection(visible, selectedId, nextUp);
  const selected = items.find((i) => i.occ.id === selection) ?? null;
  return { counts, history, selected, tray: ownTrayLines(s) };
}

/** The same from the shared views: the tray and the window read one computation. */
function shared(s: AppState, view: View, selectedId: string | null) {
  const views = viewsOf(s);
  const day = views.at(now);
  const shown = day.shown(view, formatSectionDate);
  const history = listHistory(s);
  const selection = keepSelection(shown.visible, selectedId, shown.nextUp);
  const selected = shown.visible.find((i) => i.occ.id === selection) ?? null;
  return { counts: day.counts, history, selected, tray: trayLines(s, now) };
}

describe("derived views of 10,000 tasks and 50,000 occurrences", () => {
  bench("each consumer on its own: a new state, the all view", () => {
    eachOnItsOwn({ ...state }, allView, null);
  });
  bench("each consumer on its own: a new state, a list view", () => {
    eachOnItsOwn({ ...state }, listView, null);
  });
  bench("shared: a new state, the all view", () => {
    shared({ ...state }, allView, null);
  });
  bench("shared: a new state, a list view", () => {
    shared({ ...state }, listView, null);
  });
  // A render for another selection, or a refresh later the same day: the state is the same.
  const known = { ...state };
  const picked = viewsOf(known).at(now).shown(allView, formatSectionDate).visible[100]?.occ.id ?? null;
  bench("each consumer on its own: the same state, another selection", () => {
    eachOnItsOwn(known, allView, picked);
  });
  bench("shared: the same state, another selection", () => {
    shared(known, allView, picked);
  });
});
