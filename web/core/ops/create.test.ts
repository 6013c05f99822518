import { afterEach, describe, expect, it } from "vitest";
import { setLanguage } from "../../locale";
import { emptyAppState, getKv } from "../model";
import { addTask } from "./create";
import { resolveFireTime } from "./fireTime";
import { parseEntry } from "../parse/entry";
import { TaskOpError } from "./types";
import { at, context, local } from "./test-fixtures";

afterEach(() => setLanguage("zh"));

async function refusal(p: Promise<unknown>): Promise<{ reason: string; message: string }> {
  const error = await p.then(
    () => null,
    (e: unknown) => e,
  );
  expect(error).toBeInstanceOf(TaskOpError);
  const { reason, message } = error as TaskOpError;
  return { reason, message };
}

describe("addTask", () => {
  it("adds a task and its first occurrence, fields in order, and schedules its reminder", async () => {
    const ctx = context(at(8));
    const result = await addTask(emptyAppState, "call mom from 10am to 10:30am", "strong", ctx);
    expect(JSON.stringify(result.state.tasks[0])).toBe(
      JSON.stringify({
        id: "id1",
        title: "call mom",
        rawInput: "call mom from 10am to 10:30am",
        plannedAt: at(10),
        recurrence: null,
        alertMode: "strong",
        createdAt: at(8),
        deletedAt: null,
        list: null,
        listAt: 0,
        durationMin: 30,
        place: null,
        leadMin: 0,
      }),
    );
    expect(result.created).toEqual({
      id: "id2",
      taskId: "id1",
      plannedAt: at(10),
      alertAt: at(10),
      state: "scheduled",
      waveAlarmIds: [`mrl.id2.${at(10)}.0`],
      snoozeCount: 0,
      completedAt: null,
      dateOnly: false,
    });
    expect(result.changed).toBe(true);
    expect(ctx.notifier.calls).toEqual([`schedule mrl.id2.${at(10)}.0`]);
  });

  it.each([
    ["a line without time or rule is a noted occurrence with no ids, duration or lead", "buy milk", "noted", [], false],
    ["a date-only line for today alerts at 09:00 and reconciles the digest", "pay rent tomorrow", "scheduled", ["day-digest"], true],
  ])("%s", async (_, line, expectedState, ids, dateOnly) => {
    const ctx = context(at(8));
    const { state, created } = await addTask(emptyAppState, line, "strong", ctx);
    expect(created).toMatchObject({ state: expectedState, waveAlarmIds: ids, dateOnly });
    expect(state.tasks[0]).toMatchObject({ durationMin: null, leadMin: 0 });
    if (dateOnly) expect(state.tasks[0]?.alertMode).toBe("gentle");
  });

  it("starts a daily rule at a time already passed today tomorrow, never refusing it", async () => {
    const { created } = await addTask(emptyAppState, "every day at 7am stretch", "gentle", context(at(8)));
    expect(local(created.plannedAt)).toBe(local(at(7, 0, 1)));
  });

  it("accepts a date-only entry for today after 09:00 but plans no digest for it", async () => {
    const ctx = context(at(10));
    const { created } = await addTask(emptyAppState, "pay rent today", "gentle", ctx);
    expect(created).toMatchObject({ alertAt: at(9), dateOnly: true });
    expect(ctx.notifier.calls).toEqual([]);
  });

  it.each([
    ["", "emptyInput", "Type something first"],
    ["   \t ", "emptyInput", "Type something first"],
    ["call mom today at 7am", "timePassed", "That time has already passed"],
  ])("refuses %j with %s, in the UI language, before any notifier call", async (line, reason, message) => {
    setLanguage("en");
    const ctx = context(at(8));
    expect(await refusal(addTask(emptyAppState, line, "gentle", ctx))).toEqual({ reason, message });
    expect(ctx.notifier.calls).toEqual([]);
  });

  it("refuses in Chinese when the UI is Chinese", async () => {
    expect((await refusal(addTask(emptyAppState, " ", "gentle", context(at(8))))).message).toBe("写点内容再记");
  });

  it("files the task in the given list, adding the name to the order", async () => {
    const { state } = await addTask(emptyAppState, "plan trip", "gentle", context(at(8)), "Travel");
    expect(state.tasks[0]).toMatchObject({ list: "Travel", listAt: at(8) });
    expect(getKv(state, "lists.order")).toBe('["Travel"]');
  });

  it("refuses a new list beyond the limit of 20 lists before anything is scheduled", async () => {
    const names = Array.from({ length: 20 }, (_, i) => `L${i}`);
    const full = { ...emptyAppState, kv: [{ key: "lists.order", value: JSON.stringify(names) }] };
    setLanguage("en");
    const ctx = context(at(8));
    expect(await refusal(addTask(full, "call mom at 10am", "gentle", ctx, "Another"))).toEqual({
      reason: "list",
      message: "You can have up to 20 lists",
    });
    expect(ctx.notifier.calls).toEqual([]);
  });

  it("takes a line of 10,000 characters without failing", async () => {
    const line = `${"word ".repeat(1999)}at 10am`;
    const { state } = await addTask(emptyAppState, line, "gentle", context(at(8)));
    expect(state.tasks).toHaveLength(1);
  });
});

describe("resolveFireTime", () => {
  it.each([
    ["today at 7am", at(8), { isNote: false, dateOnly: false, expired: true }],
    ["tomorrow", at(8), { isNote: false, dateOnly: true, expired: false }],
    ["note", at(8), { isNote: true, dateOnly: false, expired: false }],
    ["every monday", at(8), { isNote: false, dateOnly: false, expired: false }],
  ])("%s", (line, now, expected) => {
    expect(resolveFireTime(parseEntry(line, new Date(now)), now)).toMatchObject(expected);
  });
});
