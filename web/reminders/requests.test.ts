import { afterEach, describe, expect, it } from "vitest";
import { setLanguage } from "../locale";
import type { OccurrenceState } from "../core/model";
import { desiredRequests } from "./desired";
import { requestFor } from "./requests";
import { at, dateOnlyOcc, occ, state, task } from "./test-fixtures";

afterEach(() => setLanguage("zh"));

const T = at(8);

describe("requestFor", () => {
  it("writes the whole request, fields in order", () => {
    setLanguage("en");
    const [request] = requestFor(task("t1", { title: "Call mom" }), occ("o1", "t1", at(10)), T, "knock");
    expect(JSON.stringify(request)).toBe(
      JSON.stringify({
        id: `mrl.o1.${at(10)}.0`,
        occId: "o1",
        title: "Call mom",
        body: "Time’s up",
        fireAt: at(10),
        timeSensitive: true,
        sound: "mirelo_knock.caf",
        actions: true,
      }),
    );
  });

  it.each([
    ["zh", "到点了"],
    ["en", "Time’s up"],
  ] as const)("says the due text in %s", (lang, body) => {
    setLanguage(lang);
    expect(requestFor(task("t1"), occ("o1", "t1", at(10)), T)[0]?.body).toBe(body);
  });

  it("keeps the title as stored and rings the system sound by default", () => {
    const [request] = requestFor(task("t1", { title: "  spaced  " }), occ("o1", "t1", at(10)), T);
    expect(request?.title).toBe("  spaced  ");
    expect(request?.sound).toBeNull();
  });

  it.each([
    [-5000, 0],
    [0, 0],
    [1000, 0],
    [1001, 1],
  ])("with the fire time now + %i ms asks for %i request(s)", (offset, count) => {
    expect(requestFor(task("t1"), occ("o1", "t1", T + offset), T)).toHaveLength(count);
  });

  it("asks for nothing when the alert time is unreadable", () => {
    expect(requestFor(task("t1"), occ("o1", "t1", Number.NaN), T)).toEqual([]);
  });

  it.each<[OccurrenceState, number]>([
    ["scheduled", 1],
    ["snoozed", 1],
    ["noted", 0],
    ["completed", 0],
    ["missed", 0],
    ["skipped", 0],
    ["archived", 0],
  ])("a %s occurrence asks for %i request(s)", (s, count) => {
    expect(requestFor(task("t1"), occ("o1", "t1", at(10), { state: s }), T)).toHaveLength(count);
  });

  it("asks for nothing for a deleted task or a date-only occurrence", () => {
    expect(requestFor(task("t1", { deletedAt: T - 1 }), occ("o1", "t1", at(10)), T)).toEqual([]);
    expect(requestFor(task("t1"), dateOnlyOcc("o1", "t1", 1), T)).toEqual([]);
  });
});

describe("desiredRequests", () => {
  const tasks = [task("a", { createdAt: 1, title: "A" }), task("gone", { deletedAt: 5 }), task("d", { createdAt: 2, title: "D" })];
  const occurrences = [
    occ("o-late", "a", at(11)),
    occ("o-orphan", "missing", at(10)),
    occ("o-deleted", "gone", at(10)),
    dateOnlyOcc("o-day", "d", 1),
    occ("o-early", "a", at(10)),
    occ("o-done", "a", at(12), { state: "completed" }),
  ];

  it("lists reminders in stored order, then the digests", () => {
    const wanted = desiredRequests(state(tasks, occurrences), T);
    expect(wanted.map((r) => r.occId)).toEqual(["o-late", "o-early", "day-digest"]);
    expect(wanted[2]?.fireAt).toBe(at(9, 0, 1));
  });

  it("gives the chosen sound to every request, digests included", () => {
    const wanted = desiredRequests(state(tasks, occurrences, [{ key: "sound.id", value: "ripple" }]), T);
    expect(wanted.map((r) => r.sound)).toEqual(["mirelo_ripple.caf", "mirelo_ripple.caf", "mirelo_ripple.caf"]);
  });

  it("uses the first task with an id, as the lookups do", () => {
    const twice = [task("a", { title: "first" }), task("a", { title: "second" })];
    expect(desiredRequests(state(twice, [occ("o1", "a", at(10))]), T).map((r) => r.title)).toEqual(["first"]);
  });

  it("gives the same requests for the same state and time", () => {
    const s = state(tasks, occurrences);
    expect(JSON.stringify(desiredRequests(s, T))).toBe(JSON.stringify(desiredRequests(s, T)));
  });
});

describe("ids across reconciles", () => {
  it("a record changed in place between two plans gets the id of what it says now", () => {
    const o = occ("o1", "t1", at(10));
    const s = state([task("t1", { leadMin: 0 })], [o]);
    expect(desiredRequests(s, T).map((r) => r.id)).toEqual([`mrl.o1.${at(10)}.0`]);
    o.alertAt = at(11);
    o.plannedAt = at(11);
    expect(desiredRequests(s, T).map((r) => r.id)).toEqual([`mrl.o1.${at(11)}.0`]);
    (o as { id: string }).id = "o2";
    expect(desiredRequests(s, T).map((r) => r.id)).toEqual([`mrl.o2.${at(11)}.0`]);
    const lead = state([task("t1", { leadMin: 30 })], [o]);
    expect(desiredRequests(lead, T).map((r) => r.id)).toEqual([`mrl.o2.${at(11) - 30 * 60_000}.0`]);
  });
});
