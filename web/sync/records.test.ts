import { describe, expect, it } from "vitest";
import { occ, task } from "../reminders/test-fixtures";
import {
  readOccurrencePayload,
  readSyncItem,
  readTaskPayload,
  readTombstonePayload,
  recordNameOf,
  taskItem,
  toOccurrencePayload,
  toTaskPayload,
  tombstoneItem,
} from "./records";

const json = (value: unknown): string => JSON.stringify(value);

describe("payload writers", () => {
  it("write the task payload in its key order, optional fields only when their rule gives a value", () => {
    const bare = task("t1", { list: "工作", listAt: 5 });
    expect(Object.keys(toTaskPayload(bare))).toEqual([
      "id", "title", "rawInput", "plannedAt", "recurrence", "alertMode", "createdAt", "deletedAt", "list", "listAt",
    ]);
    const full = toTaskPayload(task("t1", { durationMin: 30, place: " 公司 ", leadMin: 10 }));
    expect(Object.keys(full).slice(-3)).toEqual(["durationMin", "place", "leadMin"]);
    expect(full.place).toBe("公司");
    expect("leadMin" in toTaskPayload(task("t1", { leadMin: 0 }))).toBe(false);
    expect("durationMin" in toTaskPayload(task("t1", { durationMin: 2000 }))).toBe(false);
  });

  it.each([
    ["a missed instance with no planned ids", { state: "missed" as const }, true],
    ["a missed instance with a planned id", { state: "missed" as const, waveAlarmIds: ["mrl.o.1.0"] }, false],
    ["a missed instance with an explicit false", { state: "missed" as const, reminderCancelled: false }, false],
    ["a skipped instance, even flagged", { state: "skipped" as const, reminderCancelled: true }, false],
    ["an archived instance, even flagged", { state: "archived" as const, reminderCancelled: true }, false],
  ])("projects reminderCancelled of %s as %s", (_name, fields, expected) => {
    expect(toOccurrencePayload({ ...occ("o1", "t1", 1000), ...fields }).reminderCancelled).toBe(expected);
  });

  it("never carries the planned ids or the note flag, and writes every key in order", () => {
    const payload = toOccurrencePayload({ ...occ("o1", "t1", 1000, { waveAlarmIds: ["x"] }), isNote: true });
    expect(json(payload)).toBe(
      '{"id":"o1","taskId":"t1","plannedAt":1000,"alertAt":1000,"state":"scheduled","snoozeCount":0,"completedAt":null,"reminderCancelled":false,"dateOnly":false}',
    );
  });

  it("makes items with the record name, the compact payload and the clock", () => {
    const item = taskItem(toTaskPayload(task("t1")), { updatedAt: 7, updatedBy: "dev" });
    expect(Object.keys(item)).toEqual(["recordName", "kind", "payload", "updatedAt", "updatedBy"]);
    expect(item).toMatchObject({ recordName: "task:t1", kind: "task", updatedAt: 7, updatedBy: "dev" });
    expect(item.payload).toBe(json(toTaskPayload(task("t1"))));
    expect(tombstoneItem({ kind: "occurrence", id: "o1", deletedAt: 9 }, { updatedAt: 9, updatedBy: "d" }).recordName).toBe("tombstone:o1");
    expect(recordNameOf("occurrence", "a:b")).toBe("occurrence:a:b");
  });
});

describe("payload readers", () => {
  const taskPayload = json(toTaskPayload(task("t1", { list: "工作", listAt: 5 })));
  const withTask = (over: Record<string, unknown>, drop: string[] = []): string => {
    const value: Record<string, unknown> = { ...JSON.parse(taskPayload), ...over };
    for (const key of drop) delete value[key];
    return json(value);
  };

  it("read back what the writer wrote", () => {
    const written = toTaskPayload(task("t1", { durationMin: 30, place: "公司", leadMin: 10, recurrence: { freq: "weekly", weekdays: [1] } }));
    expect(json(readTaskPayload(json(written)))).toBe(json(written));
    const occPayload = toOccurrencePayload(occ("o1", "t1", 1000, { state: "completed", completedAt: 1200, dateOnly: true }));
    expect(json(readOccurrencePayload(json(occPayload)))).toBe(json(occPayload));
  });

  it.each([
    ["blanks around a list name are trimmed", withTask({ list: "  家 " }), { list: "家" }],
    ["a list of blanks reads as null", withTask({ list: "   " }), { list: null }],
    ["a missing listAt reads as 0", withTask({}, ["listAt"]), { listAt: 0 }],
    ["deletedAt null is accepted", withTask({ deletedAt: null }), { deletedAt: null }],
    ["a fractional time is kept", withTask({ plannedAt: 1.5 }), { plannedAt: 1.5 }],
  ])("task: %s", (_name, text, expected) => {
    expect(readTaskPayload(text)).toMatchObject(expected);
  });

  it.each([
    ["durationMin 2000", withTask({ durationMin: 2000 })],
    ["a place that is a number", withTask({ place: 5 })],
    ["a lead time of 0", withTask({ leadMin: 0 })],
    ["an unknown key", withTask({ colour: "red" })],
  ])("task: %s is dropped without refusing the payload", (_name, text) => {
    expect(json(readTaskPayload(text))).toBe(taskPayload);
  });

  it("task: a missing list stays missing, so the merge can tell a sender that knows no lists", () => {
    expect("list" in readTaskPayload(withTask({}, ["list"]))!).toBe(false);
  });

  it.each([
    ["a list that is a number", withTask({ list: 3 })],
    ["a listAt that is text", withTask({ listAt: "5" })],
    ["no deletedAt key", withTask({}, ["deletedAt"])],
    ["an unknown alert mode", withTask({ alertMode: "loud" })],
    ["an empty id", withTask({ id: "" })],
    ["a rule that is not a rule", withTask({ recurrence: { freq: "hourly" } })],
    ["a time overflowing to Infinity", taskPayload.replace('"plannedAt":0', '"plannedAt":1e400')],
    ["a createdAt beyond the Date range", withTask({ createdAt: 9e15 })],
    ["text that is not JSON", "{"],
    ["an array", "[]"],
  ])("task: refuses %s", (_name, text) => {
    expect(readTaskPayload(text)).toBeNull();
  });

  const occPayload = json(toOccurrencePayload(occ("o1", "t1", 1000)));
  const withOcc = (over: Record<string, unknown>, drop: string[] = []): string => {
    const value: Record<string, unknown> = { ...JSON.parse(occPayload), ...over };
    for (const key of drop) delete value[key];
    return json(value);
  };

  it("occurrence: a missing dateOnly reads as false, a negative snooze count is kept", () => {
    expect(readOccurrencePayload(withOcc({ snoozeCount: -1 }, ["dateOnly"]))).toMatchObject({ dateOnly: false, snoozeCount: -1 });
  });

  it.each([
    ["no reminderCancelled", withOcc({}, ["reminderCancelled"])],
    ["no completedAt key", withOcc({}, ["completedAt"])],
    ["an unknown state", withOcc({ state: "done" })],
    ["dateOnly null", withOcc({ dateOnly: null })],
    ["a snoozeCount as text", withOcc({ snoozeCount: "1" })],
    ["an empty taskId", withOcc({ taskId: "" })],
    ["an alertAt overflowing to Infinity", occPayload.replace('"alertAt":1000', '"alertAt":-1e400')],
    ["a completedAt beyond the Date range", withOcc({ completedAt: 1e16 })],
  ])("occurrence: refuses %s", (_name, text) => {
    expect(readOccurrencePayload(text)).toBeNull();
  });

  it.each([
    ['{"kind":"occurrence","id":"o1","deletedAt":5}', { kind: "occurrence", id: "o1", deletedAt: 5 }],
    ['{"kind":"task","id":"t1","deletedAt":5}', null],
    ['{"kind":"occurrence","id":"","deletedAt":5}', null],
    ['{"kind":"occurrence","id":"o1","deletedAt":1e400}', null],
    ['{"kind":"occurrence","id":"o1"}', null],
  ])("tombstone %s", (text, expected) => {
    expect(readTombstonePayload(text)).toEqual(expected);
  });
});

describe("readSyncItem", () => {
  const item = { recordName: "task:t1", kind: "task", payload: "{}", updatedAt: 5, updatedBy: "d" };

  it("copies exactly the five keys", () => {
    expect(json(readSyncItem({ extra: 1, ...item }))).toBe(json(item));
  });

  it.each([
    ["an updatedAt that is text", { ...item, updatedAt: "5" }],
    ["an updatedAt that is not finite", { ...item, updatedAt: Infinity }],
    ["an updatedAt beyond the Date range", { ...item, updatedAt: 8.64e15 + 1 }],
    ["an unknown kind", { ...item, kind: "list" }],
    ["a payload that is an object", { ...item, payload: {} }],
    ["no updatedBy", { ...item, updatedBy: undefined }],
    ["null", null],
  ])("refuses %s", (_name, value) => {
    expect(readSyncItem(value)).toBeNull();
  });
});
