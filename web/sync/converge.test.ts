// Two devices edit their own copies, with clocks that disagree, and exchange their outboxes in
// random order and with duplicates. Once everything has been delivered they must hold the same
// tasks and occurrences (compared as the records that travel).

import fc from "fast-check";
import { describe, expect, it } from "vitest";
import type { AppState, Occurrence, Task } from "../core/model";
import { applyInbox } from "./merge";
import { toOccurrencePayload, toTaskPayload, type MireloSyncItem } from "./records";
import { freshSyncState, outboxItems, recordLocalChanges, removeSent, type SyncState } from "./state";

interface Replica {
  name: string;
  skew: number;
  state: AppState;
  sync: SyncState;
  counter: number;
}

type Op = "create" | "addSlot" | "title" | "list" | "complete" | "snooze" | "skip" | "remove" | "deleteTask";
const ops: readonly Op[] = ["create", "addSlot", "title", "list", "complete", "snooze", "skip", "remove", "deleteTask"];
const slots = [1_700_000_000_000, 1_700_000_600_000, 1_700_001_200_000];

type Step = { kind: "local"; replica: number; op: Op; pick: number; advance: number } | { kind: "send"; from: number; seed: number };

const step: fc.Arbitrary<Step> = fc.oneof(
  {
    arbitrary: fc.record({
      kind: fc.constant("local" as const),
      replica: fc.integer({ min: 0, max: 1 }),
      op: fc.constantFrom(...ops),
      pick: fc.nat(),
      advance: fc.integer({ min: 0, max: 200_000 }),
    }),
    weight: 3,
  },
  { arbitrary: fc.record({ kind: fc.constant("send" as const), from: fc.integer({ min: 0, max: 1 }), seed: fc.nat() }), weight: 1 },
);

function applyLocal(r: Replica, op: Op, pick: number, now: number): void {
  const { tasks, occurrences } = r.state;
  const id = () => `${r.name}-${++r.counter}`;
  const slot = slots[pick % slots.length]!;
  const at = <T>(list: readonly T[]): T | undefined => (list.length === 0 ? undefined : list[pick % list.length]);
  const occOf = (taskId: string): Occurrence => ({
    id: id(), taskId, plannedAt: slot, alertAt: slot, state: "scheduled", waveAlarmIds: [], snoozeCount: 0, completedAt: null, dateOnly: false,
  });
  const editOcc = (change: (o: Occurrence) => Occurrence): AppState => {
    const target = at(occurrences);
    return target === undefined ? r.state : { ...r.state, occurrences: occurrences.map((o) => (o === target ? change(o) : o)) };
  };
  const editTask = (change: (t: Task) => Task): AppState => {
    const target = at(tasks);
    return target === undefined ? r.state : { ...r.state, tasks: tasks.map((t) => (t === target ? change(t) : t)) };
  };
  let after: AppState;
  switch (op) {
    case "create": {
      const task: Task = {
        id: id(), title: "t", rawInput: "", plannedAt: slot, recurrence: null, alertMode: "gentle", createdAt: now,
        deletedAt: null, list: null, listAt: 0, durationMin: null, place: null, leadMin: 0,
      };
      after = { ...r.state, tasks: [...tasks, task], occurrences: [...occurrences, occOf(task.id)] };
      break;
    }
    case "addSlot": {
      const task = at(tasks);
      after = task === undefined ? r.state : { ...r.state, occurrences: [...occurrences, occOf(task.id)] };
      break;
    }
    case "title":
      after = editTask((t) => ({ ...t, title: `${r.name}${pick % 7}` }));
      break;
    case "list":
      after = editTask((t) => ({ ...t, list: ["a", "b", null][pick % 3]!, listAt: now }));
      break;
    case "deleteTask":
      after = editTask((t) => ({ ...t, deletedAt: now }));
      break;
    case "complete":
      after = editOcc((o) => ({ ...o, state: "completed", completedAt: now }));
      break;
    case "snooze":
      after = editOcc((o) => ({ ...o, state: "snoozed", alertAt: o.alertAt + 900_000, snoozeCount: o.snoozeCount + 1 }));
      break;
    case "skip":
      after = editOcc((o) => ({ ...o, state: "skipped" }));
      break;
    case "remove": {
      const target = at(occurrences);
      after = { ...r.state, occurrences: occurrences.filter((o) => o !== target) };
      break;
    }
  }
  r.sync = recordLocalChanges(r.state, after, r.sync, now).sync;
  r.state = after;
}

/** A deterministic shuffle with some items delivered twice. */
function scramble(items: readonly MireloSyncItem[], seed: number): MireloSyncItem[] {
  let x = seed + 1;
  const rand = () => ((x = (x * 1103515245 + 12345) % 2147483648) / 2147483648);
  const out = [...items, ...items.filter(() => rand() < 0.3)];
  for (let i = out.length - 1; i > 0; i--) {
    const j = Math.floor(rand() * (i + 1));
    [out[i], out[j]] = [out[j]!, out[i]!];
  }
  return out;
}

function send(from: Replica, to: Replica, seed: number, now: number): number {
  const batch = outboxItems(from.state, from.sync);
  from.sync = removeSent(from.sync, batch.entries);
  if (batch.items.length === 0) return 0;
  const result = applyInbox(to.state, to.sync, scramble(batch.items, seed), now + to.skew);
  to.state = result.state;
  to.sync = result.sync;
  return batch.items.length;
}

const shared = (s: AppState) => ({
  tasks: s.tasks.map(toTaskPayload).sort((a, b) => (a.id < b.id ? -1 : 1)),
  occurrences: s.occurrences.map(toOccurrencePayload).sort((a, b) => (a.id < b.id ? -1 : 1)),
});

describe("two devices", () => {
  it("converge on the same tasks and occurrences", () => {
    fc.assert(
      fc.property(fc.array(step, { minLength: 1, maxLength: 40 }), fc.integer({ min: -600_000, max: 600_000 }), (steps, skew) => {
        const replicas: Replica[] = [
          { name: "a", skew: 0, state: { tasks: [], occurrences: [], kv: [] }, sync: { ...freshSyncState("dev-a"), seeded: true }, counter: 0 },
          { name: "b", skew, state: { tasks: [], occurrences: [], kv: [] }, sync: { ...freshSyncState("dev-b"), seeded: true }, counter: 0 },
        ];
        let now = 1_700_000_000_000;
        for (const s of steps) {
          if (s.kind === "local") {
            now += s.advance;
            const r = replicas[s.replica]!;
            applyLocal(r, s.op, s.pick, now + r.skew);
          } else {
            send(replicas[s.from]!, replicas[1 - s.from]!, s.seed, now);
          }
        }
        // Deliver until neither side has anything left to say.
        for (let round = 0; round < 20; round++) {
          const sent = send(replicas[0]!, replicas[1]!, round, now) + send(replicas[1]!, replicas[0]!, round + 7, now);
          if (sent === 0) break;
          expect(round).toBeLessThan(19);
        }
        expect(JSON.stringify(shared(replicas[1]!.state))).toBe(JSON.stringify(shared(replicas[0]!.state)));
      }),
      { numRuns: 400 },
    );
  });
});
