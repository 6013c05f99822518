import fc from "fast-check";
import { afterEach, describe, expect, it } from "vitest";
import type { AppState, KvEntry, Occurrence, OccurrenceState, Task } from "../core/model";
import { setLanguage } from "../locale";
import { runAtOnce } from "../core/slices";
import { desiredRequests, desiredRequestSlices } from "./desired";
import { diffRequests } from "./diff";
import { digestRequests } from "./digest";
import { notifRequestId } from "./ids";
import type { NotifRequest } from "./types";
import { referenceDesiredRequests, referenceDiffRequests, referenceDigestRequests } from "./reference-plan.test-oracle";
import { at, minute } from "./test-fixtures";

// The faster planning must answer exactly what the straightforward one did, key order
// included (the host compares and forwards the records as written), on states that reach
// every branch: shared and missing task ids, deleted tasks, leads that have and have not
// passed, snoozed and moved alerts, date-only days, and pending ids that are wanted, stale,
// repeated, foreign or about to ring.

const now = at(8);
const taskIds = ["t1", "t2", "t3", "t4", "t5"];
const states: OccurrenceState[] = ["scheduled", "snoozed", "completed", "skipped", "missed", "archived"];

const moment = fc.oneof(
  fc.integer({ min: -3 * 24 * 60, max: 10 * 24 * 60 }).map((m) => now + m * minute),
  fc.integer({ min: -3000, max: 3000 }).map((ms) => now + ms),
  fc.integer({ min: -2, max: 9 }).map((day) => at(9, 0, day)),
);

const title = fc.constantFrom("pay rent", "call mom", "交房租", "a, b");
const deletedAt = fc.option(fc.constant(now - minute), { freq: 4 });
const leadMin = fc.constantFrom<unknown>(0, 5, 10, 60, 24 * 60, -5, 1.5, "10") as fc.Arbitrary<number>;

const task: fc.Arbitrary<Task> = fc.record({
  id: fc.constantFrom(...taskIds),
  title,
  createdAt: fc.integer({ min: 0, max: 5 }),
  deletedAt,
  leadMin,
}).map((t) => ({
  id: t.id,
  title: t.title,
  rawInput: "",
  plannedAt: 0,
  recurrence: null,
  alertMode: "gentle",
  createdAt: t.createdAt,
  deletedAt: t.deletedAt,
  list: null,
  listAt: 0,
  durationMin: null,
  place: null,
  leadMin: t.leadMin,
}));

const plannedKind = fc.constantFrom("none", "onTime", "early", "other");

function plannedIds(kind: string, id: string, alertAt: number): string[] {
  return kind === "onTime" ? [notifRequestId(id, alertAt, 0)]
    : kind === "early" ? [notifRequestId(id, alertAt - 10 * minute, 0)]
    : kind === "other" ? ["mrl.elsewhere.1.0"]
    : [];
}

const occurrence: fc.Arbitrary<Occurrence> = fc
  .record({
    n: fc.integer({ min: 0, max: 30 }),
    taskId: fc.constantFrom(...taskIds, "gone"),
    alertAt: moment,
    moved: fc.boolean(),
    plannedAt: moment,
    state: fc.constantFrom(...states),
    dateOnly: fc.boolean(),
    planned: plannedKind,
  })
  .map((o) => {
    const id = `o${o.n}.${o.taskId}`;
    const planned = plannedIds(o.planned, id, o.alertAt);
    return {
      id,
      taskId: o.taskId,
      plannedAt: o.moved ? o.plannedAt : o.alertAt,
      alertAt: o.alertAt,
      state: o.state,
      waveAlarmIds: o.dateOnly ? ["day-digest"] : planned,
      snoozeCount: 0,
      completedAt: null,
      dateOnly: o.dateOnly,
    };
  });

const kv = fc.constantFrom<KvEntry[]>([], [{ key: "sound.id", value: "knock" }], [{ key: "sound.id", value: "../x" }]);

const appState: fc.Arbitrary<AppState> = fc.record({
  tasks: fc.array(task, { maxLength: 8 }),
  occurrences: fc.array(occurrence, { maxLength: 40 }),
  kv,
});

/** Pending ids drawn from what the state wants, what it wanted a moment ago, and strangers. */
function pendingOf(s: AppState, picks: number[], extra: string[], at = now): string[] {
  const wanted = referenceDesiredRequests(s, at).map((r) => r.id);
  const earlier = referenceDesiredRequests(s, at - 20 * minute).map((r) => r.id);
  const pool = [...wanted, ...earlier, ...extra];
  return pool.length === 0 ? [] : picks.map((i) => pool[i % pool.length] as string);
}

const strangers = fc.array(
  fc.oneof(
    fc.integer({ min: -2000, max: 2000 }).map((ms) => `mrl.o1.t1.${now + ms}.0`),
    fc.integer({ min: -2000, max: 2000 }).map((ms) => `mrl.day-digest.${now + ms}.abc`),
    fc.constantFrom("other.1", "mrl.", "mrl.x", "mrl.o1.t1.soon.0", "MRL.o1.1.0", ""),
  ),
  { maxLength: 6 },
);

afterEach(() => setLanguage("zh"));

describe("the reconcile planning against the reference planning", () => {
  it("wants the same requests and finds the same difference", () => {
    fc.assert(
      fc.property(
        appState,
        fc.array(fc.nat(), { maxLength: 30 }),
        strangers,
        fc.constantFrom("zh", "en"),
        (s, picks, extra, language) => {
          setLanguage(language);
          const desired = desiredRequests(s, now);
          expect(JSON.stringify(desired)).toBe(JSON.stringify(referenceDesiredRequests(s, now)));
          // Walked in pieces of two occurrences, as a refresh that shares the page walks it.
          expect(JSON.stringify(runAtOnce(desiredRequestSlices(s, now, 2)))).toBe(JSON.stringify(desired));
          expect(JSON.stringify(digestRequests(s, now))).toBe(JSON.stringify(referenceDigestRequests(s, now)));
          const pending = pendingOf(s, picks, extra);
          expect(diffRequests(desired, pending, now)).toEqual(referenceDiffRequests(desired, pending, now));
        },
      ),
      { numRuns: 600 },
    );
  });
});

// The planning keeps what it worked out last time (requests, the task map, the matches with the
// pending ids) while its inputs are unchanged. A reconcile sees the same records again, some of
// them changed in place, the lists replaced or reordered, the pending ids handed back as the
// same list, as equal texts in a new one or in another order: every plan must still be the one
// the reference makes of the state as it is now.

type Mutable<T> = { -readonly [K in keyof T]: T[K] };

// The store's own edits of the task list: a new list in which the edited tasks are new records.
const storeTaskEdits = [
  fc.record({ kind: fc.constant("editCopy"), i: fc.nat(), title, leadMin, deletedAt }),
  fc.record({ kind: fc.constant("renameCopy"), i: fc.nat(), id: fc.constantFrom(...taskIds) }),
  fc.record({ kind: fc.constant("insertTask"), i: fc.nat(), task }),
  fc.record({ kind: fc.constant("appendTask"), task }),
  fc.record({ kind: fc.constant("swapCopies"), i: fc.nat(), j: fc.nat() }),
  fc.record({ kind: fc.constant("reverseTasks") }),
  fc.record({ kind: fc.constant("reloadTasks") }),
] as const;

const edit = fc.oneof(
  fc.record({ kind: fc.constant("retitle"), i: fc.nat(), title }),
  fc.record({ kind: fc.constant("renameTask"), i: fc.nat(), id: fc.constantFrom(...taskIds) }),
  fc.record({ kind: fc.constant("deleteTask"), i: fc.nat(), deletedAt }),
  fc.record({ kind: fc.constant("lead"), i: fc.nat(), leadMin }),
  fc.record({ kind: fc.constant("swapTasks"), i: fc.nat(), j: fc.nat() }),
  fc.record({ kind: fc.constant("pushTask"), task }),
  fc.record({ kind: fc.constant("dropTask"), i: fc.nat() }),
  ...storeTaskEdits,
  fc.record({ kind: fc.constant("moveAlert"), i: fc.nat(), alertAt: moment, withPlan: fc.boolean() }),
  fc.record({ kind: fc.constant("occState"), i: fc.nat(), state: fc.constantFrom(...states) }),
  fc.record({ kind: fc.constant("renameOcc"), i: fc.nat(), n: fc.integer({ min: 0, max: 30 }) }),
  fc.record({ kind: fc.constant("occTask"), i: fc.nat(), taskId: fc.constantFrom(...taskIds, "gone") }),
  fc.record({ kind: fc.constant("dateOnly"), i: fc.nat() }),
  fc.record({ kind: fc.constant("waves"), i: fc.nat(), planned: plannedKind }),
  fc.record({ kind: fc.constant("replaceOcc"), i: fc.nat() }),
  // The history handed over as a new list with records moved, added or gone.
  fc.record({ kind: fc.constant("reverseOccs") }),
  fc.record({ kind: fc.constant("dropOcc"), i: fc.nat() }),
  fc.record({ kind: fc.constant("insertOcc"), i: fc.nat(), occurrence }),
  fc.record({ kind: fc.constant("swapOccs"), i: fc.nat(), j: fc.nat() }),
  fc.record({ kind: fc.constant("sound"), kv }),
  fc.record({ kind: fc.constant("language"), language: fc.constantFrom("zh", "en") }),
  fc.record({ kind: fc.constant("time"), ms: fc.integer({ min: 0, max: 3 * 60 * minute }) }),
);

type Edit = typeof edit extends fc.Arbitrary<infer E> ? E : never;

/** Applies one edit; answers the state to plan next and the time to plan it at. */
function applyEdit(s: AppState, e: Edit, at: number): [AppState, number] {
  const { tasks, occurrences } = s;
  const t = tasks.length === 0 ? undefined : (tasks[("i" in e ? e.i : 0) % tasks.length] as Mutable<Task>);
  const o = occurrences.length === 0 ? undefined : (occurrences[("i" in e ? e.i : 0) % occurrences.length] as Mutable<Occurrence>);
  switch (e.kind) {
    case "retitle":
      if (t !== undefined) t.title = e.title;
      return [s, at];
    case "renameTask":
      if (t !== undefined) t.id = e.id;
      return [s, at];
    case "deleteTask":
      if (t !== undefined) t.deletedAt = e.deletedAt;
      return [s, at];
    case "lead":
      if (t !== undefined) t.leadMin = e.leadMin;
      return [s, at];
    case "swapTasks": {
      // In the same list, which keeps its identity.
      if (tasks.length === 0) return [s, at];
      const a = e.i % tasks.length;
      const b = e.j % tasks.length;
      [tasks[a], tasks[b]] = [tasks[b] as Task, tasks[a] as Task];
      return [s, at];
    }
    case "pushTask":
      tasks.push(structuredClone(e.task));
      return [s, at];
    case "dropTask":
      return [{ ...s, tasks: tasks.filter((_, k) => k !== e.i % Math.max(1, tasks.length)) }, at];
    case "editCopy":
      return [{ ...s, tasks: tasks.map((x) => (x === t ? { ...x, title: e.title, leadMin: e.leadMin, deletedAt: e.deletedAt } : x)) }, at];
    case "renameCopy":
      return [{ ...s, tasks: tasks.map((x) => (x === t ? { ...x, id: e.id } : x)) }, at];
    case "insertTask": {
      const k = e.i % (tasks.length + 1);
      return [{ ...s, tasks: [...tasks.slice(0, k), structuredClone(e.task), ...tasks.slice(k)] }, at];
    }
    case "appendTask":
      return [{ ...s, tasks: [...tasks, structuredClone(e.task)] }, at];
    case "swapCopies": {
      if (tasks.length === 0) return [s, at];
      const next = tasks.slice();
      const a = e.i % tasks.length;
      const b = e.j % tasks.length;
      [next[a], next[b]] = [next[b] as Task, next[a] as Task];
      return [{ ...s, tasks: next }, at];
    }
    case "reverseTasks":
      return [{ ...s, tasks: [...tasks].reverse() }, at];
    case "reloadTasks":
      return [{ ...s, tasks: structuredClone(tasks) }, at];
    case "moveAlert":
      if (o !== undefined) {
        o.alertAt = e.alertAt;
        if (e.withPlan) o.plannedAt = e.alertAt;
      }
      return [s, at];
    case "occState":
      if (o !== undefined) o.state = e.state;
      return [s, at];
    case "renameOcc":
      if (o !== undefined) o.id = `o${e.n}.${o.taskId}`;
      return [s, at];
    case "occTask":
      if (o !== undefined) o.taskId = e.taskId;
      return [s, at];
    case "dateOnly":
      if (o !== undefined) o.dateOnly = !o.dateOnly;
      return [s, at];
    case "waves":
      if (o !== undefined) o.waveAlarmIds = plannedIds(e.planned, o.id, o.alertAt);
      return [s, at];
    case "replaceOcc":
      // An equal record in a new list, as a store reload hands back.
      return [{ ...s, occurrences: occurrences.map((x, k) => (o !== undefined && k === e.i % occurrences.length ? structuredClone(x) : x)) }, at];
    case "reverseOccs":
      return [{ ...s, occurrences: [...occurrences].reverse() }, at];
    case "dropOcc":
      return [{ ...s, occurrences: occurrences.filter((_, k) => k !== e.i % Math.max(1, occurrences.length)) }, at];
    case "insertOcc": {
      const k = e.i % (occurrences.length + 1);
      return [{ ...s, occurrences: [...occurrences.slice(0, k), structuredClone(e.occurrence), ...occurrences.slice(k)] }, at];
    }
    case "swapOccs": {
      if (occurrences.length === 0) return [s, at];
      const next = occurrences.slice();
      const a = e.i % occurrences.length;
      const b = e.j % occurrences.length;
      [next[a], next[b]] = [next[b] as Occurrence, next[a] as Occurrence];
      return [{ ...s, occurrences: next }, at];
    }
    case "sound":
      return [{ ...s, kv: structuredClone(e.kv) }, at];
    case "language":
      setLanguage(e.language);
      return [s, at];
    case "time":
      return [s, at + e.ms];
  }
}

const pendingMode = fc.constantFrom("same", "equalTexts", "reversed", "drawn");

/** Tasks that keep every id once, as the store's do. */
const uniqueTasks = fc.uniqueArray(task, { selector: (x) => x.id, maxLength: taskIds.length });

// Half of the states keep every task id once: the task map is then patched where the list
// changed rather than built afresh, until an edit repeats an id.
const planState: fc.Arbitrary<AppState> = fc.oneof(
  appState,
  fc.record({ tasks: uniqueTasks, occurrences: fc.array(occurrence, { maxLength: 40 }), kv }),
);

/** Plans `s` as it is now and compares every answer with the reference planning's. */
function checkPlan(s: AppState, pending: readonly string[], at: number): void {
  const desired = desiredRequests(s, at);
  expect(JSON.stringify(desired)).toBe(JSON.stringify(referenceDesiredRequests(s, at)));
  expect(JSON.stringify(digestRequests(s, at))).toBe(JSON.stringify(referenceDigestRequests(s, at)));
  expect(diffRequests(desired, pending, at)).toEqual(referenceDiffRequests(desired, pending, at));
}

describe("the reconcile planning across reconciles", () => {
  it("plans each changed state as the reference does", () => {
    fc.assert(
      fc.property(
        planState,
        fc.array(fc.tuple(edit, pendingMode, fc.array(fc.nat(), { maxLength: 30 })), { minLength: 1, maxLength: 8 }),
        strangers,
        (generated, steps, extra) => {
          setLanguage("zh");
          // The edits change records in place; the generated ones stay as fast-check made them.
          let s = structuredClone(generated);
          let at = now;
          let pending = pendingOf(s, steps.map((_, k) => k * 7), extra, at);
          const check = () => checkPlan(s, pending, at);
          check();
          for (const [e, mode, picks] of steps) {
            [s, at] = applyEdit(s, e, at);
            pending =
              mode === "same" ? pending
              : mode === "equalTexts" ? (JSON.parse(JSON.stringify(pending)) as string[])
              : mode === "reversed" ? [...pending].reverse()
              : pendingOf(s, picks, extra, at);
            check();
          }
        },
      ),
      { numRuns: 600 },
    );
  });

  it("follows the store's edits of a task list without repeated ids", () => {
    // Most edits here keep the ids apart, so the task map is patched at each step; a rename
    // onto an id in use, or an inserted task with one, sends it back to being built afresh.
    const taskEdit = fc.oneof(...storeTaskEdits, fc.record({ kind: fc.constant("renameTask"), i: fc.nat(), id: fc.constantFrom(...taskIds) }));
    fc.assert(
      fc.property(
        fc.record({ tasks: uniqueTasks, occurrences: fc.array(occurrence, { minLength: 5, maxLength: 40 }), kv }),
        fc.array(taskEdit, { minLength: 1, maxLength: 6 }),
        (generated, steps) => {
          setLanguage("zh");
          let s = structuredClone(generated);
          checkPlan(s, [], now);
          for (const e of steps) {
            [s] = applyEdit(s, e, now);
            checkPlan(s, [], now);
          }
        },
      ),
      { numRuns: 300 },
    );
  });

  it("hands out requests no caller can change under a later plan", () => {
    const s: AppState = {
      tasks: [{ id: "t1", title: "pay rent", rawInput: "", plannedAt: 0, recurrence: null, alertMode: "gentle", createdAt: 0, deletedAt: null, list: null, listAt: 0, durationMin: null, place: null, leadMin: 0 }],
      occurrences: [{ id: "o1", taskId: "t1", plannedAt: now + 60 * minute, alertAt: now + 60 * minute, state: "scheduled", waveAlarmIds: [], snoozeCount: 0, completedAt: null, dateOnly: false }],
      kv: [],
    };
    const [first] = desiredRequests(s, now);
    expect(() => {
      (first as Mutable<NotifRequest>).title = "changed";
    }).toThrow(TypeError);
    expect(JSON.stringify(desiredRequests(s, now))).toBe(JSON.stringify(referenceDesiredRequests(s, now)));
  });
});
