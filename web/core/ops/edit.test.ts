import { afterEach, describe, expect, it } from "vitest";
import { setLanguage } from "../../locale";
import type { RecurrenceRule } from "../rules";
import { editTask, editTaskContent, type TaskEdit } from "./edit";
import { TaskOpError } from "./types";
import { at, context, local, occ, state, task } from "./test-fixtures";

afterEach(() => setLanguage("zh"));

const daily: RecurrenceRule = { freq: "daily" };

function edit(fields: Partial<TaskEdit> = {}): TaskEdit {
  return { title: "title t", fireAt: at(11), recurrence: null, dateOnly: false, alertMode: "gentle", ...fields };
}

async function reasonOf(p: Promise<unknown>): Promise<string | null> {
  return p.then(
    () => null,
    (e: unknown) => (e instanceof TaskOpError ? e.reason : `not refused: ${String(e)}`),
  );
}

describe("editTask", () => {
  it("re-plans the occurrence, resets it and keeps what the edit leaves out", async () => {
    const s = state([task("t", { plannedAt: at(9), durationMin: 30, place: "Office", leadMin: 10, rawInput: "x" })], [
      occ("o", "t", at(9), { state: "snoozed", alertAt: at(9, 30), plannedAt: at(9), snoozeCount: 2 }),
    ]);
    const ctx = context(at(8));
    const result = await editTask(s, "o", edit({ title: "  new  ", alertMode: "strong" }), ctx);
    expect(result.state.tasks[0]).toMatchObject({ title: "new", plannedAt: at(11), alertMode: "strong", durationMin: 30, place: "Office", leadMin: 10, rawInput: "x" });
    expect(result.state.occurrences[0]).toEqual({
      ...occ("o", "t", at(11)),
      waveAlarmIds: [`mrl.o.${at(10, 50)}.0`],
    });
    expect(ctx.notifier.calls).toEqual(["cancelOcc o", `schedule mrl.o.${at(10, 50)}.0`]);
  });

  it("makes a note when the edit has neither time nor rule, dropping the flags", async () => {
    const s = state([task("t", { leadMin: 10, durationMin: 30 })], [occ("o", "t", at(9), { state: "missed", reminderCancelled: true })]);
    const result = await editTask(s, "o", edit({ fireAt: null, leadMin: 30 }), context(at(10)));
    expect(result.state.occurrences[0]).toEqual({ ...occ("o", "t", at(10)), state: "noted", waveAlarmIds: [] });
    expect(result.state.tasks[0]).toMatchObject({ leadMin: 0, durationMin: null });
  });

  it("an imported note edited to a time stops being a note", async () => {
    const s = state([task("t")], [occ("o", "t", at(9), { state: "noted", waveAlarmIds: [], isNote: true, reminderCancelled: false })]);
    const [o] = (await editTask(s, "o", edit(), context(at(8)))).state.occurrences;
    expect(o).not.toHaveProperty("isNote");
  });

  it("a date-only edit alerts at 09:00, is gentle and reconciles the digest", async () => {
    const s = state([task("t", { alertMode: "strong", leadMin: 10 })], [occ("o", "t", at(9))]);
    const ctx = context(at(8));
    const result = await editTask(s, "o", edit({ fireAt: at(15, 0, 2), dateOnly: true, alertMode: "strong" }), ctx);
    expect(result.state.occurrences[0]).toMatchObject({ alertAt: at(9, 0, 2), dateOnly: true, waveAlarmIds: ["day-digest"] });
    expect(result.state.tasks[0]).toMatchObject({ alertMode: "gentle", leadMin: 0 });
    expect(ctx.notifier.calls.at(-1)).toMatch(/^schedule mrl\.day-digest\./);
  });

  it("editing a completed instance of a series back to a time removes the instance its completion spawned", async () => {
    const spawned = `t@${at(9, 0, 1)}`;
    const s = state([task("t", { recurrence: daily, plannedAt: at(9) })], [
      occ("o", "t", at(9), { state: "completed", completedAt: at(9) }),
      occ(spawned, "t", at(9, 0, 1)),
    ]);
    const ctx = context(at(9, 30));
    const result = await editTask(s, "o", edit({ fireAt: at(11) }), ctx);
    expect(result.state.occurrences.map((o) => [o.id, o.state])).toEqual([["o", "scheduled"]]);
    expect(ctx.notifier.calls.slice(0, 2)).toEqual([`cancelOcc ${spawned}`, "cancelOcc o"]);
  });

  it("with a rule the time of day counts from now: a passed time starts tomorrow", async () => {
    const s = state([task("t")], [occ("o", "t", at(9))]);
    const result = await editTask(s, "o", edit({ fireAt: at(7), recurrence: daily }), context(at(8)));
    expect(local(result.state.occurrences[0]?.alertAt)).toBe(local(at(7, 0, 1)));
    expect(result.state.tasks[0]?.recurrence).toEqual(daily);
  });

  it("keeps the series' own time of day when the edit keeps an instance of a 24:00 series", async () => {
    const createdAt = at(10, 0, -1); // a Monday
    const rule: RecurrenceRule = { freq: "weekly", weekdays: [1] };
    const t = task("t", { recurrence: rule, plannedAt: at(0, 0, 7), rawInput: "每周一24点开会", createdAt });
    const s = state([t], [occ("o", "t", at(0, 0, 7))]);
    // The editor shows Tuesday 00:00; saving a new title must not move the series to Monday 00:00.
    const result = await editTask(s, "o", edit({ title: "standup", fireAt: at(0, 0, 7), recurrence: rule }), context(at(8)));
    expect(local(result.state.occurrences[0]?.alertAt)).toBe(local(at(0, 0, 7)));
  });

  it("refuses an unchanged custom rule whose series has ended", async () => {
    const rule: RecurrenceRule = { freq: "custom", unit: "day", interval: 1, end: { count: 2 } };
    const s = state([task("t", { recurrence: rule, plannedAt: at(9, 0, -5) })], [occ("o", "t", at(9, 0, -4), { state: "missed" })]);
    expect(await reasonOf(editTask(s, "o", edit({ recurrence: rule, fireAt: at(9) }), context(at(8))))).toBe("repeatEnded");
  });

  const s = state([task("t"), task("gone", { deletedAt: at(7) })], [
    occ("o", "t", at(9)),
    occ("s", "t", at(9), { state: "skipped" }),
    occ("a", "t", at(9), { state: "archived" }),
    occ("orphan", "nobody", at(9)),
    occ("hidden", "gone", at(9)),
  ]);
  it.each<[string, string, Partial<TaskEdit>, string]>([
    ["an unknown id", "nope", {}, "taskMissing"],
    ["a skipped instance", "s", {}, "stateChanged"],
    ["an archived instance", "a", {}, "stateChanged"],
    ["an instance whose task is missing", "orphan", {}, "taskMissing"],
    ["an instance of a deleted task", "hidden", {}, "taskMissing"],
    ["a blank title", "o", { title: " \n " }, "emptyTitle"],
    ["a time already passed", "o", { fireAt: at(7) }, "timePassed"],
    ["a time that is not a number", "o", { fireAt: Number.NaN }, "timePassed"],
    ["an endless time", "o", { fireAt: Number.POSITIVE_INFINITY }, "timePassed"],
    ["a day already over", "o", { fireAt: at(9, 0, -1), dateOnly: true }, "timePassed"],
    ["a rule that can never fire", "o", { recurrence: { freq: "weekly", weekdays: [] } }, "repeatEnded"],
    ["a new list beyond the limit", "o", { list: "One more" }, "list"],
  ])("refuses %s before any notifier call", async (_, id, fields, reason) => {
    const full = { ...s, kv: [{ key: "lists.order", value: JSON.stringify(Array.from({ length: 20 }, (_, i) => `L${i}`)) }] };
    const ctx = context(at(8));
    expect(await reasonOf(editTask(full, id, edit(fields), ctx))).toBe(reason);
    expect(ctx.notifier.calls).toEqual([]);
  });

  it("says refusals in the UI language", async () => {
    setLanguage("en");
    await expect(editTask(s, "s", edit(), context(at(8)))).rejects.toThrow("Task changed; nothing saved");
  });
});

describe("editTaskContent", () => {
  it("a change of list alone sets listAt and leaves title, place and notifications alone", async () => {
    const s = state([task("t", { place: "Home" })], [occ("o", "t", at(9))]);
    const ctx = context(at(8));
    const result = await editTaskContent(s, "o", "title t", "Work", ctx);
    expect(result.state.tasks[0]).toMatchObject({ title: "title t", place: "Home", list: "Work", listAt: at(8) });
    expect(ctx.notifier.calls).toEqual([]);
  });

  it("applies the place only when given", async () => {
    const s = state([task("t", { place: "Home" })], [occ("o", "t", at(9))]);
    const kept = await editTaskContent(s, "o", "title t", null, context(at(8)));
    const cleared = await editTaskContent(s, "o", "title t", null, context(at(8)), null);
    expect([kept.changed, kept.state.tasks[0]?.place, cleared.state.tasks[0]?.place]).toEqual([false, "Home", null]);
  });

  it("renaming a finished instance re-sends the notifications of the series' instances still to ring", async () => {
    const s = state([task("t", { title: "Take pills", recurrence: daily, plannedAt: at(9) })], [
      occ("o", "t", at(9), { state: "completed" }),
      occ("n", "t", at(9, 0, 1)),
    ]);
    const ctx = context(at(10));
    const result = await editTaskContent(s, "o", "Take vitamins", null, ctx);
    expect(ctx.notifier.calls).toEqual(["cancelOcc n", `schedule mrl.n.${at(9, 0, 1)}.0`]);
    expect(ctx.notifier.scheduled[0]?.title).toBe("Take vitamins");
    expect(result.state.occurrences).toBe(s.occurrences);
  });

  it("reconciles the digest when a date-only instance is renamed", async () => {
    const s = state([task("t")], [occ("o", "t", at(9, 0, 1), { dateOnly: true, waveAlarmIds: ["day-digest"] })]);
    const ctx = context(at(8));
    await editTaskContent(s, "o", "renamed", null, ctx);
    expect(ctx.notifier.calls).toHaveLength(1);
    expect(ctx.notifier.scheduled[0]?.body).toBe("renamed");
  });

  it.each([
    ["an unknown id", "nope", "x", "taskMissing"],
    ["a blank title", "o", "  ", "emptyTitle"],
  ])("refuses %s", async (_, id, title, reason) => {
    const s = state([task("t")], [occ("o", "t", at(9))]);
    expect(await reasonOf(editTaskContent(s, id, title, null, context(at(8))))).toBe(reason);
  });
});
