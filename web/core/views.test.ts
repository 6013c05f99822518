import { afterEach, describe, expect, it } from "vitest";
import { setLanguage } from "../locale";
import { localTime } from "./days";
import type { Occurrence } from "./model";
import { at, occ, state, task } from "./ops/test-fixtures";
import {
  buildSections,
  collectTaskItems,
  doneSections,
  findCreatedItem,
  keepSelection,
  moveSelection,
  nextUpId,
  resolveView,
  sameView,
  sectionsForView,
  selectionAfterRemoval,
  viewCounts,
  type TaskItem,
} from "./views";

afterEach(() => setLanguage("zh"));

const dateText = (ms: number) => {
  const d = new Date(ms);
  return `${d.getMonth() + 1}/${d.getDate()}`;
};

function items(...occs: Occurrence[]): TaskItem[] {
  const tasks = [...new Set(occs.map((o) => o.taskId))].map((id) => task(id, { list: id.startsWith("w") ? "Work" : null }));
  return collectTaskItems(state(tasks, occs));
}

const keys = (sections: { key: string; items: TaskItem[] }[]) => sections.map((s) => [s.key, s.items.map((i) => i.occ.id)]);

describe("collectTaskItems", () => {
  it("leaves out deleted and missing tasks and orders by alert time, ties in stored order", () => {
    const s = state([task("t"), task("d", { deletedAt: 1 })], [occ("b", "t", at(10)), occ("x", "d", at(8)), occ("a", "t", at(9)), occ("c", "t", at(10)), occ("o", "none", at(7))]);
    expect(collectTaskItems(s).map((i) => i.occ.id)).toEqual(["a", "b", "c"]);
  });
});

describe("buildSections", () => {
  const now = at(8, 5);
  it("sorts every state into its section, in section order, with counts in the titles", () => {
    setLanguage("en");
    const sections = buildSections(
      items(
        occ("past", "t", at(8)),
        occ("missed", "t", at(7), { state: "missed" }),
        occ("snoozedTomorrow", "t", at(0, 30, 1), { state: "snoozed" }),
        occ("later", "t", at(9, 0, 2), { dateOnly: true }),
        occ("note", "t", at(6), { state: "noted" }),
        occ("done", "t", at(6), { state: "completed", completedAt: at(7) }),
        occ("skipped", "t", at(6), { state: "skipped" }),
        occ("archived", "t", at(6), { state: "archived" }),
      ),
      now,
    );
    expect(keys(sections)).toEqual([
      ["overdue", ["missed"]],
      ["today", ["past"]],
      ["tomorrow", ["snoozedTomorrow"]],
      ["later", ["later"]],
      ["notes", ["note"]],
      ["done", ["done"]],
    ]);
    expect(sections.map((s) => s.title)).toEqual(["Overdue 1", "Today", "Tomorrow", "Later", "Notes 1", "Completed 1"]);
  });

  it("puts timed instances of a day before its date-only ones", () => {
    const sections = buildSections(items(occ("dateOnly", "t", at(9), { dateOnly: true }), occ("late", "t", at(23))), now);
    expect(keys(sections)).toEqual([["today", ["late", "dateOnly"]]]);
  });

  // The eve of each zone's daylight-saving changes: tomorrow is 23 or 25 hours long.
  const zone = Intl.DateTimeFormat().resolvedOptions().timeZone;
  const eves: [number, number, number][] =
    zone === "America/New_York"
      ? [
          [2025, 2, 8],
          [2025, 10, 1],
        ]
      : [
          [2025, 2, 29],
          [2025, 9, 25],
        ];
  it.each(eves)("tomorrow ends at the start of the day after, on the eve of a clock change too (%i-%i-%i)", (y, m, d) => {
    const eve = localTime(y, m, d, 12);
    const dayAfterStart = localTime(y, m, d + 2, 0);
    const sections = buildSections(items(occ("lastOfTomorrow", "t", dayAfterStart - 1), occ("firstOfDayAfter", "t", dayAfterStart)), eve);
    expect(keys(sections)).toEqual([
      ["tomorrow", ["lastOfTomorrow"]],
      ["later", ["firstOfDayAfter"]],
    ]);
  });
});

describe("views", () => {
  const all = items(
    occ("m", "t", at(7), { state: "missed" }),
    occ("today", "t", at(10)),
    occ("work", "w", at(11)),
    occ("note", "t", at(6), { state: "noted" }),
    occ("done", "t", at(6), { state: "completed", completedAt: at(7) }),
  );

  it.each<[string, Parameters<typeof sectionsForView>[1], [string, string[]][]]>([
    ["all", { kind: "all" }, [["overdue", ["m"]], ["today", ["today", "work"]], ["notes", ["note"]]]],
    ["today", { kind: "today" }, [["today", ["today", "work"]]]],
    ["overdue", { kind: "overdue" }, [["overdue", ["m"]]]],
    ["notes", { kind: "notes" }, [["notes", ["note"]]]],
    ["a list", { kind: "list", name: "work" }, [["today", ["work"]]]],
  ])("the %s view", (_, view, expected) => {
    expect(keys(sectionsForView(all, view, at(8), dateText))).toEqual(expected);
  });

  it("groups completions by day, newest first, even when two days share a date text", () => {
    const done = items(
      occ("yesterday", "t", at(6), { state: "completed", completedAt: at(18, 0, -1) }),
      occ("morning", "t", at(6), { state: "completed", completedAt: at(7) }),
      occ("yearAgo", "t", at(6), { state: "completed", completedAt: localTime(2024, 5, 10, 12) }),
      occ("noon", "t", at(6), { state: "completed", completedAt: at(12) }),
      occ("evening", "t", at(6), { state: "completed", completedAt: at(20) }),
    );
    const sections = doneSections(done, dateText);
    expect(keys(sections)).toEqual([
      ["done", ["evening", "noon", "morning"]],
      ["done", ["yesterday"]],
      ["done", ["yearAgo"]],
    ]);
    expect(sections.map((s) => s.title)).toEqual(["6/10", "6/9", "6/10"]);
  });

  it("counts open items per view and list", () => {
    expect(viewCounts(all, ["Work", "Home"], at(8))).toEqual({ all: 4, today: 2, overdue: 1, notes: 1, byList: { Work: 1, Home: 0 } });
  });

  it.each([
    [{ kind: "list", name: "work" }, { kind: "list", name: "Work" }],
    [{ kind: "list", name: "Gone" }, { kind: "all" }],
    [{ kind: "done" }, { kind: "done" }],
  ] as const)("resolveView(%j)", (view, expected) => {
    expect(resolveView(view, ["Work"])).toEqual(expected);
  });

  it("compares list views by their exact name", () => {
    expect([sameView({ kind: "list", name: "A" }, { kind: "list", name: "a" }), sameView({ kind: "all" }, { kind: "all" })]).toEqual([false, true]);
  });

  it("the next item up is the first timed item of today", () => {
    const sections = buildSections(items(occ("d", "t", at(9), { dateOnly: true }), occ("t1", "t", at(10))), at(8));
    expect(nextUpId(sections)).toBe("t1");
  });
});

describe("selection", () => {
  const list = items(occ("a", "t", at(9)), occ("b", "t", at(10)), occ("c", "t", at(11)));
  it.each<[string | null, string | null, string | null]>([
    ["b", "c", "b"],
    ["gone", "c", "c"],
    ["gone", "gone", "a"],
  ])("keepSelection(%j, fallback %j)", (selected, fallback, expected) => {
    expect(keepSelection(list, selected, fallback)).toBe(expected);
  });

  it.each<[string | null, number, string | null]>([
    [null, 1, "a"],
    [null, -1, "c"],
    ["b", 1, "c"],
    ["c", 1, "c"],
    ["a", -1, "a"],
  ])("moveSelection(%j, %i)", (selected, step, expected) => {
    expect(moveSelection(list, selected, step)).toBe(expected);
  });

  it.each<[string, string[], string | null]>([
    ["b", ["a", "c"], "c"],
    ["c", ["a", "b"], "b"],
    ["x", ["a", "b"], "a"],
    ["a", [], null],
  ])("selectionAfterRemoval of %j", (removed, remaining, expected) => {
    expect(selectionAfterRemoval(["a", "b", "c"], removed, remaining)).toBe(expected);
  });

  it("finds the created item by its task's creation time", () => {
    const s = state([task("old", { createdAt: 1 }), task("new", { createdAt: 50 })], [occ("x", "old", at(9)), occ("y", "new", at(10))]);
    expect(findCreatedItem(["q"], collectTaskItems(s), 40)).toBe("y");
    expect(findCreatedItem(["x", "y"], collectTaskItems(s), 40)).toBeNull();
  });

  it.each<[string, number, string]>([
    ["the earliest new item when none was created after the submission", 99, "b"],
    ["the earliest new item of a task created after it", 40, "c"],
  ])("finds %s, whatever the order of the items", (_name, submittedAt, expected) => {
    const s = state(
      [task("old", { createdAt: 1 }), task("t1", { createdAt: 30 }), task("t2", { createdAt: 50 })],
      [occ("c", "t2", at(12)), occ("x", "old", at(1)), occ("a", "t1", at(11)), occ("b", "t1", at(10)), occ("d", "t2", at(13))],
    );
    const items = collectTaskItems(s);
    for (const order of [items, [...items].reverse()]) expect(findCreatedItem(["x"], order, submittedAt)).toBe(expected);
  });
});
