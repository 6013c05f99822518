import fc from "fast-check";
import { afterEach, describe, expect, it } from "vitest";
import type { AppState, Occurrence, OccurrenceState, Task } from "../core/model";
import { setLanguage } from "../locale";
import { desiredRequests } from "./desired";
import { diffRequests } from "./diff";
import { digestRequests } from "./digest";
import { notifRequestId } from "./ids";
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

const task: fc.Arbitrary<Task> = fc.record({
  id: fc.constantFrom(...taskIds),
  title: fc.constantFrom("pay rent", "call mom", "交房租", "a, b"),
  createdAt: fc.integer({ min: 0, max: 5 }),
  deletedAt: fc.option(fc.constant(now - minute), { freq: 4 }),
  leadMin: fc.constantFrom<unknown>(0, 5, 10, 60, 24 * 60, -5, 1.5, "10") as fc.Arbitrary<number>,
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

const occurrence: fc.Arbitrary<Occurrence> = fc
  .record({
    n: fc.integer({ min: 0, max: 30 }),
    taskId: fc.constantFrom(...taskIds, "gone"),
    alertAt: moment,
    moved: fc.boolean(),
    plannedAt: moment,
    state: fc.constantFrom(...states),
    dateOnly: fc.boolean(),
    planned: fc.constantFrom("none", "onTime", "early", "other"),
  })
  .map((o) => {
    const id = `o${o.n}.${o.taskId}`;
    const planned =
      o.planned === "onTime" ? [notifRequestId(id, o.alertAt, 0)]
      : o.planned === "early" ? [notifRequestId(id, o.alertAt - 10 * minute, 0)]
      : o.planned === "other" ? ["mrl.elsewhere.1.0"]
      : [];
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

const appState: fc.Arbitrary<AppState> = fc.record({
  tasks: fc.array(task, { maxLength: 8 }),
  occurrences: fc.array(occurrence, { maxLength: 40 }),
  kv: fc.constantFrom([], [{ key: "sound.id", value: "knock" }], [{ key: "sound.id", value: "../x" }]),
});

/** Pending ids drawn from what the state wants, what it wanted a moment ago, and strangers. */
function pendingOf(s: AppState, picks: number[], extra: string[]): string[] {
  const wanted = referenceDesiredRequests(s, now).map((r) => r.id);
  const earlier = referenceDesiredRequests(s, now - 20 * minute).map((r) => r.id);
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
          expect(JSON.stringify(digestRequests(s, now))).toBe(JSON.stringify(referenceDigestRequests(s, now)));
          const pending = pendingOf(s, picks, extra);
          expect(diffRequests(desired, pending, now)).toEqual(referenceDiffRequests(desired, pending, now));
        },
      ),
      { numRuns: 600 },
    );
  });
});
