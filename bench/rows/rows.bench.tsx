// @vitest-environment jsdom
// How to run (from web/): npx vitest bench --run ../bench/rows
//
// What 10,000 tasks cost the list pane: the first render of the section list, a refresh tick
// (every row's "now" changes) and a completion's check animation (one row's effects change),
// each with the list windowed and with every row drawn.

import { act } from "react";
import { createRoot, type Root } from "react-dom/client";
import { afterAll, beforeAll, bench, describe } from "vitest";
import { localTime } from "../../web/core/days";
import type { Occurrence, OccurrenceState, Task } from "../../web/core/model";
import { buildSections, type Section, type TaskItem } from "../../web/core/views";
import { setLanguage } from "../../web/locale";
import { SectionList } from "../../web/ui/rows/SectionList";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

const taskCount = 10_000;
const now = localTime(2026, 2, 5, 12);
const titles = ["明天下午3点 开会", "Call mom at 5", "Pick up packages", "买菜", "Read chapter 3", "浇花", "Quarterly taxes"];
const states: OccurrenceState[] = ["scheduled", "scheduled", "snoozed", "missed", "noted"];

const items: TaskItem[] = Array.from({ length: taskCount }, (_, i) => {
  const alertAt = now + ((i % 500) - 20) * 3_600_000;
  const task: Task = {
    id: `t${i}`,
    title: titles[i % titles.length] ?? "",
    rawInput: "",
    plannedAt: alertAt,
    recurrence: i % 5 === 0 ? { freq: "daily" } : null,
    alertMode: i % 7 === 0 ? "strong" : "gentle",
    createdAt: 0,
    deletedAt: null,
    list: i % 3 === 0 ? "Work" : null,
    listAt: 0,
    durationMin: i % 4 === 0 ? 90 : null,
    place: i % 9 === 0 ? "Library" : null,
    leadMin: i % 6 === 0 ? 10 : 0,
  };
  const occ: Occurrence = {
    id: `o${i}`,
    taskId: task.id,
    plannedAt: alertAt,
    alertAt,
    state: states[i % states.length] ?? "scheduled",
    waveAlarmIds: [],
    snoozeCount: i % 11 === 0 ? 2 : 0,
    completedAt: null,
    dateOnly: false,
  };
  return { task, occ };
});
const sections: Section[] = buildSections(items, now);
const noEffects = { completing: null, collapsing: null, flash: null };
const ignore = () => {};

let host: HTMLElement;
let root: Root;
let tick = 0;

function render(windowAbove: number, at: number, completing: string | null) {
  act(() =>
    root.render(
      <div className="pane-scroll" style={{ height: 800, overflowY: "auto" }}>
        <SectionList
          sections={sections}
          now={at}
          nextUpId={null}
          selectedId="o3"
          effects={{ ...noEffects, completing }}
          listFilter={null}
          isDone={false}
          windowAbove={windowAbove}
          onSelect={ignore}
          onComplete={ignore}
          onSnooze={ignore}
          onEdit={ignore}
          onDelete={ignore}
        />
      </div>,
    ),
  );
}

beforeAll(() => {
  setLanguage("en");
  host = document.createElement("div");
  document.body.append(host);
});
afterAll(() => host.remove());

// Drawing every row takes seconds per render under jsdom, so that side runs only a few times.
for (const [name, windowAbove, runs] of [
  ["windowed", 200, 10],
  ["every row drawn", Infinity, 2],
] as const) {
  describe(`10,000 tasks, ${name}`, () => {
    bench(
      "first render",
      () => {
        root = createRoot(host);
        render(windowAbove, now, null);
        act(() => root.unmount());
      },
      { iterations: runs, warmupIterations: 0, time: 0 },
    );
    bench(
      "refresh tick (every row's time moves on)",
      () => {
        tick += 1;
        render(windowAbove, now + tick * 30_000, null);
      },
      {
        iterations: runs,
        warmupIterations: 0,
        time: 0,
        setup: () => {
          root = createRoot(host);
          render(windowAbove, now, null);
        },
        teardown: () => act(() => root.unmount()),
      },
    );
    bench(
      "check animation starts on one row",
      () => {
        tick += 1;
        render(windowAbove, now, tick % 2 === 0 ? "o3" : null);
      },
      {
        iterations: runs,
        warmupIterations: 0,
        time: 0,
        setup: () => {
          root = createRoot(host);
          render(windowAbove, now, null);
        },
        teardown: () => act(() => root.unmount()),
      },
    );
  });
}
