import fc from "fast-check";
import { afterEach, describe, expect, it } from "vitest";
import { setLanguage } from "../locale";
import { localTime, nextDayStart } from "./days";
import { listNamesOf } from "./lists";
import type { AppState, Occurrence, OccurrenceState, Task } from "./model";
import { occ, task } from "./ops/test-fixtures";
import { viewsOf } from "./state-views";
import {
  buildSections,
  collectTaskItems,
  flattenSections,
  nextUpId,
  resolveView,
  sectionsForView,
  todayAndOverdue,
  viewCounts,
  type View,
} from "./views";

afterEach(() => setLanguage("zh"));

const hour = 3_600_000;
const dateText = (ms: number) => {
  const d = new Date(ms);
  return `${d.getFullYear()}-${d.getMonth() + 1}-${d.getDate()}`;
};

// Days around the spring and autumn clock changes of the zones the tests run in, and a plain one.
const days = [localTime(2025, 2, 8), localTime(2025, 2, 29), localTime(2025, 9, 25), localTime(2025, 10, 1), localTime(2025, 5, 10)];
const dayIndex = fc.integer({ min: 0, max: days.length - 1 });

/** Moments near the day's edges and spread over the days around it; few values, so ties happen. */
const moment = (base: number) =>
  fc.oneof(
    fc.constantFrom(-1, 0, 1).map((d) => nextDayStart(base) + d - 1),
    fc.constantFrom(-1, 0, 1).map((d) => nextDayStart(nextDayStart(base)) + d - 1),
    fc.integer({ min: -3, max: 4 }).map((d) => localTime(2025, new Date(base).getMonth(), new Date(base).getDate() + d, 9)),
    fc.integer({ min: -72, max: 96 }).map((h) => base + h * hour),
  );

const states: OccurrenceState[] = ["scheduled", "snoozed", "noted", "completed", "missed", "skipped", "archived"];
const taskIds = ["a", "b", "c", "d", "gone"];

function stateArb(base: number): fc.Arbitrary<AppState> {
  const taskArb: fc.Arbitrary<Task> = fc
    .record({
      id: fc.constantFrom(...taskIds.slice(0, 4)),
      list: fc.constantFrom(null, "Work", "work", "Home", "家"),
      deleted: fc.constantFrom(false, false, false, true),
      title: fc.constantFrom("one", "two", "三"),
    })
    .map(({ id, list, deleted, title }) => task(id, { list, title, deletedAt: deleted ? 1 : null }));
  const occArb = fc.record({
    taskId: fc.constantFrom(...taskIds),
    alertAt: moment(base),
    state: fc.constantFrom(...states),
    dateOnly: fc.boolean(),
    // Often one of two moments, so completions tie.
    completedAt: fc.oneof(fc.constant(null), fc.constantFrom(base - hour, base - 26 * hour), moment(base)),
  });
  const order = fc.constantFrom<string | null>(null, '["Home","Errands"]', '["work"]', "not json");
  return fc
    .record({ tasks: fc.array(taskArb, { minLength: 1, maxLength: 6 }), occs: fc.array(occArb, { minLength: 4, maxLength: 40, size: "max" }), order })
    .map(({ tasks, occs, order }) => ({
      tasks,
      occurrences: occs.map((o, i): Occurrence => occ(`o${i}`, o.taskId, o.alertAt, { state: o.state, dateOnly: o.dateOnly, completedAt: o.completedAt })),
      kv: order === null ? [] : [{ key: "lists.order", value: order }],
    }));
}

const viewArb: fc.Arbitrary<View> = fc.oneof(
  fc.constantFrom<View>({ kind: "all" }, { kind: "today" }, { kind: "overdue" }, { kind: "notes" }, { kind: "done" }),
  fc.constantFrom("Work", "WORK", "Home", "家", "Errands", "nowhere").map((name): View => ({ kind: "list", name })),
);

const caseArb = dayIndex.chain((i) => {
  const base = days[i] as number;
  return fc.record({ state: stateArb(base), now: moment(base), views: fc.array(viewArb, { minLength: 1, maxLength: 3 }), lang: fc.constantFrom("zh", "en") as fc.Arbitrary<"zh" | "en"> });
});

describe("the shared views of a state", () => {
  it("equal what each view function gives on its own, for every view, day edge and language", () => {
    fc.assert(
      fc.property(caseArb, ({ state, now, views, lang }) => {
        setLanguage(lang);
        const items = collectTaskItems(state);
        const names = listNamesOf(state);
        const shared = viewsOf(state);
        expect(shared.items()).toEqual(items);
        expect([...shared.stored()].sort((a, b) => a.occ.alertAt - b.occ.alertAt)).toEqual(items);
        expect(shared.listNames()).toEqual(names);
        const day = shared.at(now);
        const sections = buildSections(items, now);
        expect(day.sections).toEqual(sections);
        expect({ today: day.today, overdue: day.overdue }).toEqual(todayAndOverdue(sections));
        expect(day.counts).toEqual(viewCounts(items, names, now));
        for (const view of views) {
          const resolved = resolveView(view, names);
          const expected = sectionsForView(items, resolved, now, dateText);
          const shown = day.shown(view, dateText);
          expect(shown.view).toEqual(resolved);
          expect(shown.sections).toEqual(expected);
          expect(shown.visible).toEqual(flattenSections(expected));
          expect(shown.nextUp).toBe(nextUpId(expected));
        }
      }),
      { numRuns: 400 },
    );
  });

  it("is one object per state, per day and per view, and new for a new state, a new day or another language", () => {
    const base = localTime(2025, 5, 10, 12);
    const state: AppState = { tasks: [task("a", { list: "Work" })], occurrences: [occ("x", "a", base + hour), occ("y", "a", base - 30 * hour, { state: "completed", completedAt: base - 30 * hour })], kv: [] };
    const shared = viewsOf(state);
    expect(viewsOf(state)).toBe(shared);
    expect(viewsOf({ ...state })).not.toBe(shared);

    const day = shared.at(base);
    expect(shared.at(base + 11 * hour)).toBe(day);
    expect(shared.at(base + 12 * hour)).not.toBe(day);
    expect(shared.at(base)).toBe(day);

    const all = day.shown({ kind: "all" }, dateText);
    expect(day.shown({ kind: "all" }, dateText)).toBe(all);
    expect(day.shown({ kind: "list", name: "Work" }, dateText)).toBe(day.shown({ kind: "list", name: "work" }, dateText));
    // A list that is gone shows the all view, and is that same object.
    expect(day.shown({ kind: "list", name: "gone" }, dateText)).toBe(all);
    expect(day.shown({ kind: "done" }, (ms) => `other ${ms}`)).not.toBe(day.shown({ kind: "done" }, dateText));

    setLanguage("en");
    const english = shared.at(base);
    expect(english).not.toBe(day);
    expect(english.sections.map((s) => s.title)).toEqual(["Today", "Completed 1"]);
  });
});
