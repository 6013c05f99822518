// Random sequences of operations, each followed by what the refresh does, checked against what
// must always hold of the data and the notification centre.

import fc from "fast-check";
import { describe, expect, it } from "vitest";
import { buildStoreDocument, readStoreDocument } from "../backup";
import { emptyAppState, type AppState, type Occurrence } from "../model";
import type { RecurrenceRule } from "../rules";
import { desiredRequests, isActiveOccurrence, notifIdFireAt } from "../../reminders";
import { addTask } from "./create";
import { completeOccurrence } from "./complete";
import { deleteOccurrence } from "./delete";
import { editTask, editTaskContent } from "./edit";
import { reconcileNotifications } from "./reconcile";
import { snoozeOccurrence } from "./snooze";
import { TaskOpError, type ActionContext, type ActionResult } from "./types";
import { at, FakeNotifier, minute } from "./test-fixtures";
import { IdMap } from "../id-map";

const lines = [
  "call mom at 10am",
  "every day at 9am take pills",
  "每周一24点开会",
  "every weekday at 6:30pm gym",
  "pay rent tomorrow",
  "buy milk",
  "明天下午3点提前10分钟开会",
  "每3天浇花",
  "in 20 minutes tea",
];

const rules: (RecurrenceRule | null)[] = [null, { freq: "daily" }, { freq: "weekly", weekdays: [2, 5] }, { freq: "custom", unit: "day", interval: 2, end: { count: 3 } }];

type Step =
  | { kind: "add"; line: number }
  | { kind: "complete" | "delete"; pick: number }
  | { kind: "snooze"; pick: number; minutes: number }
  | { kind: "edit"; pick: number; rule: number; hours: number; dateOnly: boolean }
  | { kind: "rename"; pick: number }
  | { kind: "wait"; minutes: number };

const step: fc.Arbitrary<Step> = fc.oneof(
  fc.record({ kind: fc.constant("add" as const), line: fc.nat(lines.length - 1) }),
  fc.record({ kind: fc.constantFrom("complete" as const, "delete" as const), pick: fc.nat(50) }),
  fc.record({ kind: fc.constant("snooze" as const), pick: fc.nat(50), minutes: fc.constantFrom(5, 15, 60, 1440) }),
  fc.record({ kind: fc.constant("edit" as const), pick: fc.nat(50), rule: fc.nat(rules.length - 1), hours: fc.integer({ min: -2, max: 60 }), dateOnly: fc.boolean() }),
  fc.record({ kind: fc.constant("rename" as const), pick: fc.nat(50) }),
  fc.record({ kind: fc.constant("wait" as const), minutes: fc.constantFrom(1, 11, 90, 600, 1440, 4320) }),
);

/** The notification centre also lets reminders ring: what is due leaves the pending list. */
function deliver(notifier: FakeNotifier, now: number): void {
  notifier.pendingIds = notifier.pendingIds.filter((id) => {
    const fireAt = notifIdFireAt(id);
    return fireAt === null || fireAt > now;
  });
}

async function apply(s: AppState, st: Step, ctx: ActionContext): Promise<ActionResult | null> {
  const target = (pick: number): Occurrence | undefined => s.occurrences[pick % Math.max(1, s.occurrences.length)];
  try {
    switch (st.kind) {
      case "add":
        return await addTask(s, lines[st.line] as string, "gentle", ctx);
      case "complete":
        return await completeOccurrence(s, target(st.pick)?.id ?? "none", ctx);
      case "delete":
        return await deleteOccurrence(s, target(st.pick)?.id ?? "none", ctx);
      case "snooze":
        return await snoozeOccurrence(s, target(st.pick)?.id ?? "none", st.minutes, ctx);
      case "rename":
        return await editTaskContent(s, target(st.pick)?.id ?? "none", `renamed ${ctx.now}`, null, ctx);
      case "edit": {
        const fireAt = ctx.now + st.hours * 60 * minute;
        return await editTask(
          s,
          target(st.pick)?.id ?? "none",
          { title: "edited", fireAt, recurrence: rules[st.rule] ?? null, dateOnly: st.dateOnly, alertMode: "gentle" },
          ctx,
        );
      }
      case "wait":
        return null;
    }
  } catch (e) {
    if (e instanceof TaskOpError) return null;
    throw e;
  }
}

function activePerSeries(s: AppState): Map<string, number> {
  const counts = new Map<string, number>();
  for (const o of s.occurrences) if (isActiveOccurrence(o)) counts.set(o.taskId, (counts.get(o.taskId) ?? 0) + 1);
  return counts;
}

let totalApplied = 0;
let totalSteps = 0;

describe("random sequences of operations", () => {
  it("lose and double no occurrence, keep one active instance per series, plan each once and survive the data file", async () => {
    await fc.assert(
      fc.asyncProperty(fc.array(step, { minLength: 1, maxLength: 25 }), async (steps) => {
        const notifier = new FakeNotifier();
        let now = at(8);
        let ids = 0;
        let s: AppState = emptyAppState;
        let applied = 0;
        for (const st of steps) {
          if (st.kind === "wait") now += st.minutes * minute;
          deliver(notifier, now);
          const ctx: ActionContext = { notifier, now, newId: () => `id${++ids}` };
          const before = s;
          const result = await apply(s, st, ctx);
          if (result !== null) {
            expect(result.changed).toBe(JSON.stringify(result.state) !== JSON.stringify(before));
            s = result.state;
          }
          // Straight after the operation, before any refresh repairs it: no occurrence has two
          // reminders still to ring.
          const perOccurrence = new Map<string, number>();
          for (const id of notifier.pendingIds) {
            const fireAt = notifIdFireAt(id);
            if (id.startsWith("mrl.day-digest.") || fireAt === null || fireAt <= now) continue;
            const occId = id.slice(4, id.lastIndexOf(".", id.lastIndexOf(".") - 1));
            perOccurrence.set(occId, (perOccurrence.get(occId) ?? 0) + 1);
          }
          for (const count of perOccurrence.values()) expect(count).toBe(1);
          if (result?.changed === true) applied++;

          const refreshed = await reconcileNotifications(s, ctx);
          s = refreshed.state;

          // No occurrence lost: only an edit of a finished instance takes back the instance that
          // followed it, which was active.
          const afterIds = new Set(s.occurrences.map((o) => o.id));
          for (const o of before.occurrences) {
            if (afterIds.has(o.id)) continue;
            expect(st.kind).toBe("edit");
            expect(isActiveOccurrence(o)).toBe(true);
          }
          expect(afterIds.size).toBe(s.occurrences.length);

          const live = new Set(s.tasks.filter((t) => t.deletedAt === null && t.recurrence !== null).map((t) => t.id));
          for (const [taskId, count] of activePerSeries(s)) if (live.has(taskId)) expect(count).toBeLessThanOrEqual(1);

          // Every wanted reminder is pending exactly once and nothing else of ours is.
          const wanted = desiredRequests(s, now).map((r) => r.id).sort();
          const pendingOwn = notifier.pendingIds.filter((id) => id.startsWith("mrl.")).sort();
          expect(pendingOwn).toEqual(wanted);

          const read = readStoreDocument(buildStoreDocument(s, { deviceId: "d", lastStamp: 0, tasks: IdMap.empty(), occurrences: IdMap.empty(), tombstones: IdMap.empty(), outbox: [], seeded: false }, now));
          expect(read.ok && JSON.stringify(read.state)).toBe(JSON.stringify(s));
        }
        totalApplied += applied;
        totalSteps += steps.length;
      }),
      {
        numRuns: 200,
        examples: [
          // A completed instance brought back after the instance it spawned was made a one-off.
          [[{ kind: "add", line: 1 }, { kind: "complete", pick: 0 }, { kind: "edit", pick: 1, rule: 0, hours: 1, dateOnly: false }, { kind: "edit", pick: 0, rule: 1, hours: 0, dateOnly: false }]],
        ],
      },
    );
    // The sequences must mostly do something, or the property proves little.
    expect(totalApplied / totalSteps).toBeGreaterThan(0.3);
  });
});
