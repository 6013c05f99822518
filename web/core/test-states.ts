// Random states and sync sections for the property tests of change recording and of the data
// file's text, and the changes an operation, a merge or an upload may make to them: records
// replaced, moved, added and removed, equal records in new objects, settings and clocks changed.
// Nothing is ever changed in place, as everywhere in the store.

import type { SyncMeta, SyncState, Tombstone } from "./backup/sync-section";
import { IdMap } from "./id-map";
import type { AppState, Occurrence, OccurrenceState, Task } from "./model";

export type Rand = () => number;

export function seeded(seed: number): Rand {
  let s = seed >>> 0;
  return () => {
    s = (Math.imul(s, 1_664_525) + 1_013_904_223) >>> 0;
    return s / 2 ** 32;
  };
}

const pick = <T>(rand: Rand, items: readonly T[]): T => items[Math.floor(rand() * items.length)]!;
const below = (rand: Rand, n: number): number => Math.floor(rand() * n);

// A few ids that a JSON object treats specially (array indices come first) or that an ordinary
// object would inherit.
const oddIds = ["0", "12", "4294967295", "__proto__", "constructor"];
const states: OccurrenceState[] = ["scheduled", "snoozed", "noted", "completed", "missed", "skipped", "archived"];

let counter = 0;
function newId(rand: Rand, prefix: string): string {
  return rand() < 0.05 ? `${pick(rand, oddIds)}${prefix}${counter++}` : `${prefix}-${counter++}`;
}

export function randomTask(rand: Rand, id = newId(rand, "t")): Task {
  return {
    id,
    title: pick(rand, ["买牛奶", "call mom", "写周报 \"draft\"", "x\\y", "emoji 🎉"]),
    rawInput: "",
    plannedAt: below(rand, 1e12),
    recurrence: rand() < 0.2 ? { freq: "weekly", weekdays: [1, 3] } : null,
    alertMode: rand() < 0.5 ? "gentle" : "strong",
    createdAt: below(rand, 1e12),
    deletedAt: rand() < 0.1 ? below(rand, 1e12) : null,
    list: rand() < 0.3 ? "工作" : null,
    listAt: 0,
    durationMin: rand() < 0.2 ? 30 : null,
    place: rand() < 0.1 ? "West Lake" : null,
    leadMin: rand() < 0.2 ? 10 : 0,
  };
}

export function randomOccurrence(rand: Rand, taskId: string, id = newId(rand, "o")): Occurrence {
  const state = pick(rand, states);
  const occurrence: Occurrence = {
    id,
    taskId,
    plannedAt: below(rand, 1e12),
    alertAt: below(rand, 1e12),
    state,
    waveAlarmIds: rand() < 0.5 ? [`mrl.${id}.0`] : [],
    snoozeCount: below(rand, 3),
    completedAt: state === "completed" ? below(rand, 1e12) : null,
    dateOnly: rand() < 0.2,
  };
  if (rand() < 0.2) occurrence.reminderCancelled = rand() < 0.5;
  if (rand() < 0.1) occurrence.isNote = true;
  return occurrence;
}

const clock = (rand: Rand): SyncMeta => ({ updatedAt: below(rand, 1e12), updatedBy: pick(rand, ["", "dev", "phone"]) });
const tombstone = (rand: Rand): Tombstone => ({ deletedAt: below(rand, 1e12), updatedBy: pick(rand, ["dev", "phone"]) });

/** A state of up to `size` tasks with about twice as many occurrences, and a section that fits it. */
export function randomData(rand: Rand, size: number): { state: AppState; sync: SyncState } {
  const tasks = Array.from({ length: below(rand, size + 1) }, () => randomTask(rand));
  const occurrences = tasks.length === 0 ? [] : Array.from({ length: below(rand, 2 * size + 1) }, () => randomOccurrence(rand, pick(rand, tasks).id));
  const state: AppState = { tasks, occurrences, kv: rand() < 0.5 ? [{ key: "sound.id", value: "bell" }] : [] };
  const outbox = [...tasks.map((t) => ({ kind: "task" as const, id: t.id })), ...occurrences.map((o) => ({ kind: "occurrence" as const, id: o.id }))].filter(
    () => rand() < 0.3,
  );
  const sync: SyncState = {
    deviceId: "dev",
    lastStamp: below(rand, 1e12),
    tasks: IdMap.from(tasks.map((t) => [t.id, clock(rand)] as const)),
    occurrences: IdMap.from(occurrences.map((o) => [o.id, clock(rand)] as const)),
    tombstones: IdMap.from(Array.from({ length: below(rand, 4) }, () => [newId(rand, "gone"), tombstone(rand)] as const)),
    outbox,
    seeded: rand() < 0.5,
  };
  return { state, sync };
}

function replaceAt<T>(list: readonly T[], i: number, value: T): T[] {
  const copy = [...list];
  copy[i] = value;
  return copy;
}

function removeAt<T>(list: readonly T[], i: number): T[] {
  return [...list.slice(0, i), ...list.slice(i + 1)];
}

function insertAt<T>(list: readonly T[], i: number, value: T): T[] {
  return [...list.slice(0, i), value, ...list.slice(i)];
}

/** One change of the records or settings, as an operation or a merge may make it. */
export function changeState(rand: Rand, state: AppState): AppState {
  const { tasks, occurrences } = state;
  const t = tasks.length > 0 ? below(rand, tasks.length) : -1;
  const o = occurrences.length > 0 ? below(rand, occurrences.length) : -1;
  switch (below(rand, 12)) {
    case 0:
      return t < 0 ? state : { ...state, tasks: replaceAt(tasks, t, { ...tasks[t]!, title: `${tasks[t]!.title}!` }) };
    case 1:
      return t < 0 ? state : { ...state, tasks: replaceAt(tasks, t, { ...tasks[t]!, deletedAt: tasks[t]!.deletedAt === null ? 5 : null }) };
    case 2:
      return t < 0 ? state : { ...state, tasks: replaceAt(tasks, t, { ...tasks[t]! }) };
    case 3:
      return { ...state, tasks: insertAt(tasks, below(rand, tasks.length + 1), randomTask(rand)) };
    case 4:
      return t < 0 ? state : { ...state, tasks: removeAt(tasks, t) };
    case 5:
      return o < 0 ? state : { ...state, occurrences: replaceAt(occurrences, o, { ...occurrences[o]!, state: "completed", completedAt: 7 }) };
    case 6:
      // A change of a field that never travels: only the data file sees it.
      return o < 0 ? state : { ...state, occurrences: replaceAt(occurrences, o, { ...occurrences[o]!, waveAlarmIds: ["x"] }) };
    case 7:
      return o < 0 ? state : { ...state, occurrences: replaceAt(occurrences, o, { ...occurrences[o]! }) };
    case 8:
      return t < 0 ? state : { ...state, occurrences: insertAt(occurrences, below(rand, occurrences.length + 1), randomOccurrence(rand, tasks[t]!.id)) };
    case 9:
      return o < 0 ? state : { ...state, occurrences: removeAt(occurrences, o) };
    case 10: {
      if (occurrences.length < 2) return state;
      const a = below(rand, occurrences.length);
      const b = below(rand, occurrences.length);
      return { ...state, occurrences: replaceAt(replaceAt(occurrences, a, occurrences[b]!), b, occurrences[a]!) };
    }
    default:
      return rand() < 0.5
        ? { ...state, kv: [...state.kv, { key: `k${below(rand, 3)}`, value: "v" }] }
        : { ...state, kv: state.kv.map((e) => ({ ...e })) };
  }
}

/** One change of the sync section, as change recording, a merge or an upload may make it. */
export function changeSync(rand: Rand, sync: SyncState, state: AppState): SyncState {
  const ids = [...sync.occurrences.keys()];
  const id = ids.length > 0 ? pick(rand, ids) : "none";
  switch (below(rand, 9)) {
    case 0:
      return { ...sync, occurrences: sync.occurrences.set(id, clock(rand)) };
    case 1:
      // The same clock in a new object.
      return { ...sync, occurrences: sync.occurrences.set(id, { ...sync.occurrences.get(id)! }) };
    case 2:
      return { ...sync, occurrences: sync.occurrences.delete(id), tombstones: sync.tombstones.set(id, tombstone(rand)) };
    case 3:
      return { ...sync, outbox: sync.outbox.filter(() => rand() < 0.5) };
    case 4: {
      const task = state.tasks.length > 0 ? pick(rand, state.tasks).id : "none";
      return { ...sync, outbox: [...sync.outbox, { kind: "task", id: task }] };
    }
    case 5:
      return { ...sync, lastStamp: sync.lastStamp + below(rand, 2) };
    case 6:
      return { ...sync, seeded: !sync.seeded };
    case 7:
      // The same content in new maps and a new section.
      return { ...sync, tasks: IdMap.from(sync.tasks.entries()), outbox: sync.outbox.map((e) => ({ ...e })) };
    default:
      return { ...sync };
  }
}
