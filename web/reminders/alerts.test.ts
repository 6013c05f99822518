import { describe, expect, it } from "vitest";
import {
  earlyAlertAt,
  effectiveAlertAt,
  initialAlertAt,
  initialWaveAlarmIds,
  isActiveOccurrence,
  waveAlarmIdsFor,
} from "./alerts";
import { requestFor } from "./requests";
import { at, minute, occ, task } from "./test-fixtures";
import { localTime } from "../core/days";
import type { OccurrenceState } from "../core/model";

const ten = at(10);
const id = (fireAt: number) => `mrl.o1.${fireAt}.0`;

describe("isActiveOccurrence", () => {
  it.each<[OccurrenceState, boolean]>([
    ["scheduled", true],
    ["snoozed", true],
    ["noted", false],
    ["completed", false],
    ["missed", false],
    ["skipped", false],
    ["archived", false],
  ])("%s: %s", (s, expected) => {
    expect(isActiveOccurrence({ state: s })).toBe(expected);
  });
});

describe("earlyAlertAt", () => {
  it.each([
    ["no lead", 0, occ("o1", "t1", ten), ten],
    ["lead on a planned alert", 10, occ("o1", "t1", ten), at(9, 50)],
    ["lead given as an unusable value", 2.5, occ("o1", "t1", ten), ten],
    ["snoozed", 10, occ("o1", "t1", ten, { state: "snoozed", plannedAt: at(8) }), ten],
    // Snoozed state alone, even with an alert still on its planned time.
    ["snoozed on its planned time", 10, occ("o1", "t1", ten, { state: "snoozed" }), ten],
    ["alert moved away from its planned time", 10, occ("o1", "t1", ten, { plannedAt: at(9) }), ten],
  ])("%s", (_name, lead, o, expected) => {
    expect(earlyAlertAt(o, lead)).toBe(expected);
  });

  // The days after spring-forward in New York and in Berlin: the lead is a length of time,
  // so a day-long lead lands 24 hours earlier, not at the same wall-clock time.
  it.each([localTime(2025, 2, 10, 10), localTime(2025, 2, 31, 10)])("counts a day-long lead in plain minutes (%i)", (alert) => {
    expect(earlyAlertAt(occ("o1", "t1", alert), 1440)).toBe(alert - 1440 * minute);
  });
});

describe("planning with a 10-minute lead for a 10:00 alert", () => {
  const t = task("t1", { leadMin: 10 });
  const o = occ("o1", "t1", ten);

  it("plans the on-time alert when the lead has already passed at 09:55", () => {
    const now = at(9, 55);
    expect(initialAlertAt(o, 10, now)).toBe(ten);
    const planned = { ...o, waveAlarmIds: initialWaveAlarmIds(t, o, now) };
    expect(planned.waveAlarmIds).toEqual([id(ten)]);
    // It keeps ringing at 10:00 at every later reconcile.
    expect(effectiveAlertAt(t, planned, at(9, 58))).toBe(ten);
    expect(requestFor(t, planned, at(9, 58)).map((r) => r.fireAt)).toEqual([ten]);
  });

  it("plans the early alert at 09:40 and wants no second reminder once it has rung", () => {
    const now = at(9, 40);
    const planned = { ...o, waveAlarmIds: initialWaveAlarmIds(t, o, now) };
    expect(planned.waveAlarmIds).toEqual([id(at(9, 50))]);
    expect(requestFor(t, planned, now).map((r) => r.fireAt)).toEqual([at(9, 50)]);
    expect(effectiveAlertAt(t, planned, at(9, 52))).toBe(at(9, 50));
    expect(requestFor(t, planned, at(9, 52))).toEqual([]);
    expect(waveAlarmIdsFor(t, planned, at(9, 52))).toEqual([id(at(9, 50))]);
  });

  it("answers the early alert while it lies ahead, whatever was recorded", () => {
    expect(effectiveAlertAt(t, { ...o, waveAlarmIds: [id(ten)] }, at(9, 45))).toBe(at(9, 50));
  });

  // An occurrence with no id of its own was never planned on this device: it is planned as a
  // new one, so a restored or synced reminder with a lead time still rings on time.
  it.each<[string, string[] | undefined | null]>([
    ["emptied by an import", []],
    ["missing", undefined],
    ["null", null],
    ["carrying the sync repair marker", ["sync-repair"]],
    ["carrying another occurrence's id", ["mrl.o2.1.0"]],
  ])("rings on time after the lead has passed when its ids are %s", (_name, ids) => {
    const restored = { ...o, waveAlarmIds: ids };
    const now = at(9, 52);
    expect(effectiveAlertAt(t, restored, now)).toBe(ten);
    expect(waveAlarmIdsFor(t, restored, now)).toEqual([id(ten)]);
    expect(requestFor(t, { ...o, waveAlarmIds: ids ?? [] }, now).map((r) => r.fireAt)).toEqual([ten]);
  });

  it("keeps the early alert as the planned one once the import rebuilt its ids in time", () => {
    const rebuilt = { ...o, waveAlarmIds: waveAlarmIdsFor(t, { ...o, waveAlarmIds: [] }, at(9, 40)) };
    expect(rebuilt.waveAlarmIds).toEqual([id(at(9, 50))]);
    expect(requestFor(t, rebuilt, at(9, 52))).toEqual([]);
  });

  it("rings a snoozed occurrence exactly at its new alert time", () => {
    const snoozed = occ("o1", "t1", at(10, 15), { state: "snoozed", plannedAt: ten });
    const ids = initialWaveAlarmIds(t, snoozed, at(10));
    expect(ids).toEqual([id(at(10, 15))]);
    expect(requestFor(t, { ...snoozed, waveAlarmIds: ids }, at(10)).map((r) => r.fireAt)).toEqual([at(10, 15)]);
  });

  it("ignores the lead of an occurrence whose alert differs from its planned time", () => {
    const moved = occ("o1", "t1", ten, { plannedAt: at(9, 30) });
    expect(initialWaveAlarmIds(t, moved, at(9))).toEqual([id(ten)]);
    expect(effectiveAlertAt(t, moved, at(9))).toBe(ten);
  });
});

describe("planned ids of a date-only occurrence", () => {
  const t = task("t1", { leadMin: 30 });
  it("is the digest marker, however it is planned", () => {
    const o = occ("o1", "t1", at(9), { dateOnly: true });
    expect(initialWaveAlarmIds(t, o, at(7))).toEqual(["day-digest"]);
    expect(waveAlarmIdsFor(t, o, at(7))).toEqual(["day-digest"]);
  });

  it("treats a re-planned occurrence given without the flag as timed", () => {
    const { dateOnly: _flag, ...partial } = occ("o1", "t1", ten, { state: "snoozed" });
    expect(initialWaveAlarmIds(t, partial, at(9))).toEqual([id(ten)]);
  });
});
