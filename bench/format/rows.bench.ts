// How to run (from web/): npx vitest bench --run ../bench/format
//
// What one render of a long task list costs in display texts: the row time, the status chip
// and the category glyph of every row, in both languages.

import { bench, describe } from "vitest";
import { localTime } from "../../web/core/days";
import type { Occurrence, OccurrenceState, Task } from "../../web/core/model";
import { setLanguage } from "../../web/locale";
import { rowTimeText, statusOf, type SectionKey, type TaskItem } from "../../web/ui/format/rows";
import { categoryIconOf } from "../../web/ui/icons/categories";

const rowCount = 2_000;
const now = localTime(2026, 2, 5, 12);
const titles = ["明天下午3点 开会", "Call mom at 5", "Pick up packages", "Shipping label", "买菜", "Read chapter 3", "浇花", "Quarterly taxes"];
const states: OccurrenceState[] = ["scheduled", "snoozed", "missed", "completed", "noted"];
const sections: SectionKey[] = ["today", "tomorrow", "later", "overdue", "done", "notes"];

const items: TaskItem[] = Array.from({ length: rowCount }, (_, i) => {
  const alertAt = now + ((i % 97) - 30) * 3_600_000;
  const task: Task = {
    id: `t${i}`,
    title: titles[i % titles.length] ?? "",
    rawInput: "",
    plannedAt: alertAt,
    recurrence: i % 5 === 0 ? { freq: "daily" } : null,
    alertMode: "gentle",
    createdAt: 0,
    deletedAt: null,
    list: null,
    listAt: 0,
    durationMin: i % 3 === 0 ? 90 : null,
    place: null,
    leadMin: i % 4 === 0 ? 10 : 0,
  };
  const occ: Occurrence = {
    id: `o${i}`,
    taskId: task.id,
    plannedAt: alertAt,
    alertAt,
    state: states[i % states.length] ?? "scheduled",
    waveAlarmIds: [],
    snoozeCount: 0,
    completedAt: null,
    dateOnly: i % 11 === 0,
  };
  return { task, occ };
});

function renderAll(): number {
  let length = 0;
  items.forEach((item, i) => {
    length += rowTimeText(sections[i % sections.length] ?? "today", item, now).length;
    length += statusOf(item, now).chip.text.length;
    length += categoryIconOf(item.task.title).length;
  });
  return length;
}

describe(`display texts of ${rowCount} rows`, () => {
  bench("Chinese", () => {
    setLanguage("zh");
    renderAll();
  });
  bench("English", () => {
    setLanguage("en");
    renderAll();
  });
});

const samples: number[] = [];
for (let i = 0; i < 30; i++) {
  const start = performance.now();
  renderAll();
  samples.push(performance.now() - start);
}
samples.sort((a, b) => a - b);
console.log(
  `[format] ${rowCount} rows: median ${samples[15]?.toFixed(2)} ms, p90 ${samples[27]?.toFixed(2)} ms, worst ${samples[29]?.toFixed(2)} ms`,
);
