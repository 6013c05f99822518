import { describe, expect, it } from "vitest";
import {
  codePointLength,
  compareOccurrences,
  dateOnlyAlertAt,
  dayStart,
  defaultAlertModeOf,
  derivedIsNote,
  derivedReminderCancelled,
  emptyAppState,
  findOccurrence,
  findTask,
  getKv,
  isDayOver,
  isDeviceLocalKey,
  isNoteOf,
  isValidAlertMode,
  makeOccurrence,
  makeTask,
  newId,
  nextDayStart,
  nextOccurrenceId,
  normalizeDurationMin,
  normalizeLeadMin,
  normalizePlace,
  reminderCancelledOf,
  replaceOccurrence,
  replaceTask,
  setKv,
  syncedReminderCancelled,
  withExplicitFlags,
  type AppState,
  type Occurrence,
  type OccurrenceState,
  type Task,
} from "./model";

const HOUR = 3_600_000;

function task(over: Partial<Task> = {}): Task {
  return makeTask({
    id: "t1",
    title: "Call mom",
    rawInput: "call mom at 3pm",
    plannedAt: new Date(2026, 2, 10, 15).getTime(),
    recurrence: null,
    alertMode: "gentle",
    createdAt: new Date(2026, 2, 10, 9).getTime(),
    deletedAt: null,
    list: null,
    listAt: 0,
    durationMin: null,
    place: null,
    leadMin: 0,
    ...over,
  });
}

function occ(over: Partial<Occurrence> = {}): Occurrence {
  const at = new Date(2026, 2, 10, 15).getTime();
  return makeOccurrence({
    id: "o1",
    taskId: "t1",
    plannedAt: at,
    alertAt: at,
    state: "scheduled",
    waveAlarmIds: [],
    snoozeCount: 0,
    completedAt: null,
    dateOnly: false,
    ...over,
  });
}

/** Runs the body with the process in another zone; Node re-reads TZ when it is assigned. */
function inZone(zone: string, body: () => void): void {
  const saved = process.env.TZ;
  process.env.TZ = zone;
  try {
    body();
  } finally {
    if (saved === undefined) delete process.env.TZ;
    else process.env.TZ = saved;
  }
}

describe("field rules", () => {
  it.each([
    [0, null],
    [1440, null],
    [1.5, null],
    [-5, null],
    ["30", null],
    [Number.NaN, null],
    [null, null],
    [1, 1],
    [1439, 1439],
    [45, 45],
  ])("normalizeDurationMin(%j) is %j", (value, expected) => {
    expect(normalizeDurationMin(value)).toBe(expected);
  });

  it.each([
    [0, 0],
    [-10, 0],
    [2.5, 0],
    ["10", 0],
    [144_000_000_001, 0],
    [Number.POSITIVE_INFINITY, 0],
    [undefined, 0],
    [144_000_000_000, 144_000_000_000],
    [10, 10],
  ])("normalizeLeadMin(%j) is %j", (value, expected) => {
    expect(normalizeLeadMin(value)).toBe(expected);
  });

  it.each([
    ["blanks only", "  \t ", null],
    ["empty", "", null],
    ["a number", 12, null],
    ["null", null, null],
    ["41 code points", "a".repeat(41), null],
    ["41 emoji", "😀".repeat(41), null],
    ["blanks around", "  咖啡馆 ", "咖啡馆"],
    ["40 emoji (80 UTF-16 units)", "😀".repeat(40), "😀".repeat(40)],
    ["40 code points after trimming", `  ${"b".repeat(40)}  `, "b".repeat(40)],
  ])("normalizePlace: %s", (_name, value, expected) => {
    expect(normalizePlace(value)).toBe(expected);
  });

  it("accepts only the two alert modes", () => {
    expect(["gentle", "strong", "loud", "Strong", null, 1].map(isValidAlertMode)).toEqual([
      true,
      true,
      false,
      false,
      false,
      false,
    ]);
  });

  it("counts code points, not UTF-16 units", () => {
    expect(codePointLength("😀a")).toBe(2);
    expect(codePointLength("北京")).toBe(2);
    expect(codePointLength("")).toBe(0);
  });
});

describe("occurrence flags", () => {
  const planned = ["mrl.o1.1773154800000.0"];
  const cases: Array<{
    name: string;
    o: Partial<Occurrence>;
    cancelled: boolean;
    synced: boolean;
    note: boolean;
  }> = [
    { name: "missed, no flag, no ids", o: { state: "missed" }, cancelled: true, synced: true, note: false },
    { name: "missed, no flag, one id", o: { state: "missed", waveAlarmIds: planned }, cancelled: false, synced: false, note: false },
    { name: "missed, flag false, no ids", o: { state: "missed", reminderCancelled: false }, cancelled: false, synced: false, note: false },
    { name: "completed with flag true", o: { state: "completed", reminderCancelled: true }, cancelled: false, synced: false, note: true },
    { name: "archived, flag true", o: { state: "archived", reminderCancelled: true, waveAlarmIds: planned }, cancelled: true, synced: false, note: false },
    { name: "archived, no flag, no ids", o: { state: "archived" }, cancelled: false, synced: false, note: true },
    { name: "completed, no ids", o: { state: "completed" }, cancelled: false, synced: false, note: true },
    { name: "completed, no ids, date-only", o: { state: "completed", dateOnly: true }, cancelled: false, synced: false, note: false },
    { name: "completed, one id", o: { state: "completed", waveAlarmIds: planned }, cancelled: false, synced: false, note: false },
    { name: "noted", o: { state: "noted" }, cancelled: false, synced: false, note: true },
    { name: "noted but date-only", o: { state: "noted", dateOnly: true }, cancelled: false, synced: false, note: false },
    { name: "scheduled, no ids", o: { state: "scheduled" }, cancelled: false, synced: false, note: false },
    { name: "completed, isNote kept as read", o: { state: "completed", waveAlarmIds: planned, isNote: true }, cancelled: false, synced: false, note: true },
    { name: "completed, isNote false wins", o: { state: "completed", isNote: false }, cancelled: false, synced: false, note: false },
  ];

  it.each(cases)("$name", ({ o, cancelled, synced, note }) => {
    const value = occ(o);
    expect(reminderCancelledOf(value)).toBe(cancelled);
    expect(syncedReminderCancelled(value)).toBe(synced);
    expect(isNoteOf(value)).toBe(note);
  });

  it("derives only from state, date-only and planned ids", () => {
    expect(derivedReminderCancelled(occ({ state: "archived" }))).toBe(false);
    expect(derivedReminderCancelled(occ({ state: "missed", reminderCancelled: false }))).toBe(true);
    expect(derivedIsNote(occ({ state: "completed", isNote: false }))).toBe(true);
  });

  it("pins both flags after the nine fields, without touching the input", () => {
    const input = occ({ state: "missed" });
    const before = JSON.stringify(input);
    const pinned = withExplicitFlags(input);
    expect(JSON.stringify(input)).toBe(before);
    expect(Object.keys(pinned)).toEqual([
      "id",
      "taskId",
      "plannedAt",
      "alertAt",
      "state",
      "waveAlarmIds",
      "snoozeCount",
      "completedAt",
      "dateOnly",
      "reminderCancelled",
      "isNote",
    ]);
    expect(pinned.reminderCancelled).toBe(true);
    expect(pinned.isNote).toBe(false);
  });

  it("keeps the flags once the planned ids are emptied by an import", () => {
    const ringing = occ({ state: "completed", waveAlarmIds: ["mrl.o1.1.0"] });
    const imported = { ...withExplicitFlags(ringing), waveAlarmIds: [] };
    expect(isNoteOf(imported)).toBe(false);
    expect(isNoteOf({ ...ringing, waveAlarmIds: [] })).toBe(true);
  });
});

describe("records", () => {
  it("keeps the task field order whatever order the fields came in", () => {
    const { id, title, ...rest } = task();
    const shuffled = { ...rest, extra: true, title, id };
    expect(Object.keys(makeTask(shuffled))).toEqual([
      "id",
      "title",
      "rawInput",
      "plannedAt",
      "recurrence",
      "alertMode",
      "createdAt",
      "deletedAt",
      "list",
      "listAt",
      "durationMin",
      "place",
      "leadMin",
    ]);
  });

  it("leaves absent occurrence flags absent", () => {
    expect(JSON.stringify(occ())).not.toContain("reminderCancelled");
    expect(Object.keys(occ({ isNote: true, reminderCancelled: false })).slice(-2)).toEqual(["reminderCancelled", "isNote"]);
  });

  it("refuses writes into the shared empty state", () => {
    expect(emptyAppState).toEqual({ tasks: [], occurrences: [], kv: [] });
    expect(() => emptyAppState.tasks.push(task())).toThrow(TypeError);
  });
});

describe("ids", () => {
  it("makes distinct lower-case version-4 UUIDs", () => {
    const ids = Array.from({ length: 50 }, newId);
    for (const id of ids) expect(id).toMatch(/^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
    expect(new Set(ids).size).toBe(ids.length);
  });

  it.each([
    ["t1", 1_773_154_800_000, "t1@1773154800000"],
    ["t1", 0, "t1@0"],
    ["5f0c", 1e21, "5f0c@1000000000000000000000"],
    ["a@b", 1234, "a@b@1234"],
  ])("nextOccurrenceId(%j, %j) is %j", (taskId, at, expected) => {
    expect(nextOccurrenceId(taskId, at)).toBe(expected);
  });

  it("refuses a planned time that is not a number of milliseconds", () => {
    expect(() => nextOccurrenceId("t1", Number.NaN)).toThrow(RangeError);
  });
});

describe("settings", () => {
  const state: AppState = {
    ...emptyAppState,
    kv: [
      { key: "sound.id", value: "bell" },
      { key: "defaultAlertMode", value: "strong" },
      { key: "sound.id", value: "chime" },
      { key: "lists.order", value: "[]" },
    ],
  };

  it("reads the first entry with the key, or null", () => {
    expect(getKv(state, "sound.id")).toBe("bell");
    expect(getKv(state, "tips.listSeen")).toBeNull();
  });

  it("leaves one entry for a key it sets, at the end, without changing the input", () => {
    const before = JSON.stringify(state);
    const next = setKv(state, "sound.id", "drop");
    expect(JSON.stringify(state)).toBe(before);
    expect(next.kv).toEqual([
      { key: "defaultAlertMode", value: "strong" },
      { key: "lists.order", value: "[]" },
      { key: "sound.id", value: "drop" },
    ]);
    expect(next.kv[0]).toBe(state.kv[1]);
    expect(Object.keys(next)).toEqual(["tasks", "occurrences", "kv"]);
  });

  it.each([
    ["strong", "strong"],
    ["Strong", "gentle"],
    ["gentle", "gentle"],
    [null, "gentle"],
  ])("defaultAlertMode %j gives %j", (value, expected) => {
    const s = value === null ? emptyAppState : setKv(emptyAppState, "defaultAlertMode", value);
    expect(defaultAlertModeOf(s)).toBe(expected);
  });

  it.each([
    ["aiSplit.enabled", true],
    ["device.name", true],
    ["analytics.optOut", true],
    ["sync.deviceId", true],
    ["lists.order", false],
    ["syncMode", false],
    ["Sync.deviceId", false],
    ["defaultAlertMode", false],
  ])("isDeviceLocalKey(%j) is %j", (key, expected) => {
    expect(isDeviceLocalKey(key)).toBe(expected);
  });
});

describe("lookups", () => {
  const a = task({ id: "a" });
  const b = task({ id: "b" });
  const a2 = task({ id: "a", title: "duplicate" });
  const state: AppState = { tasks: [a, b, a2], occurrences: [occ({ id: "x" }), occ({ id: "y" })], kv: [] };

  it("finds the first record with the id, or nothing", () => {
    expect(findTask(state, "a")).toBe(a);
    expect(findTask(state, "zzz")).toBeUndefined();
    expect(findOccurrence(state, "y")?.id).toBe("y");
    expect(findOccurrence(state, "a")).toBeUndefined();
  });

  it("replaces every record with the id in place and shares the rest", () => {
    const edited = task({ id: "a", title: "edited" });
    const next = replaceTask(state, edited);
    expect(next.tasks.map((t) => t.title)).toEqual(["edited", "Call mom", "edited"]);
    expect(next.tasks[1]).toBe(b);
    expect(next.occurrences).toBe(state.occurrences);
    expect(state.tasks[0]).toBe(a);

    const done = occ({ id: "x", state: "completed" });
    const afterOcc = replaceOccurrence(state, done);
    expect(afterOcc.occurrences.map((o) => o.state)).toEqual(["completed", "scheduled"]);
    expect(afterOcc.tasks).toBe(state.tasks);
    expect(state.occurrences[0]?.state).toBe("scheduled");
  });
});

describe("day helpers", () => {
  function localParts(t: number): [number, number, number, number, number] {
    const d = new Date(t);
    return [d.getFullYear(), d.getMonth() + 1, d.getDate(), d.getHours(), d.getMinutes()];
  }

  it("walks every day of two years by calendar days, whatever the length of the day", () => {
    let start = dayStart(new Date(2026, 0, 1, 12).getTime());
    const lengths = new Set<number>();
    for (let i = 0; i < 730; i++) {
      const expected = new Date(2026, 0, 1 + i);
      expect(localParts(start)).toEqual([expected.getFullYear(), expected.getMonth() + 1, expected.getDate(), 0, 0]);
      for (const t of [start, start + 1, start + 11 * HOUR, start + 23 * HOUR - 1]) expect(dayStart(t)).toBe(start);
      const next = nextDayStart(start + 12 * HOUR);
      expect(isDayOver(start, next - 1)).toBe(false);
      expect(isDayOver(start, next)).toBe(true);
      expect(localParts(dateOnlyAlertAt(start + 20 * HOUR)).slice(2)).toEqual([expected.getDate(), 9, 0]);
      lengths.add((next - start) / HOUR);
      start = next;
    }
    // The three zones CI runs: Shanghai has no daylight saving, New York and Berlin have both changes.
    const zone = Intl.DateTimeFormat().resolvedOptions().timeZone;
    if (zone === "America/New_York" || zone === "Europe/Berlin") expect([...lengths].sort()).toEqual([23, 24, 25]);
    if (zone === "Asia/Shanghai") expect([...lengths]).toEqual([24]);
  });

  it.each([
    ["America/New_York", [2026, 3, 8], 23],
    ["America/New_York", [2026, 11, 1], 25],
    ["Europe/Berlin", [2026, 3, 29], 23],
    ["Europe/Berlin", [2026, 10, 25], 25],
  ] as const)("in %s the day %j lasts %i hours", (zone, [y, m, d], hours) => {
    inZone(zone, () => {
      const lateEvening = new Date(y, m - 1, d, 23, 30).getTime();
      const start = dayStart(lateEvening);
      expect(localParts(start)).toEqual([y, m, d, 0, 0]);
      expect((nextDayStart(lateEvening) - start) / HOUR).toBe(hours);
      expect(localParts(dateOnlyAlertAt(lateEvening))).toEqual([y, m, d, 9, 0]);
      expect(localParts(nextDayStart(lateEvening)).slice(2)).toEqual([d + 1, 0, 0]);
    });
  });

  // Zones whose clock jumps at midnight: that date has no 00:00, and it starts at 01:00.
  it.each([
    ["America/Santiago", [2022, 9, 11], Date.UTC(2022, 8, 11, 4)],
    ["America/Havana", [2023, 3, 12], Date.UTC(2023, 2, 12, 5)],
    ["Asia/Beirut", [2024, 3, 31], Date.UTC(2024, 2, 30, 22)],
  ] as const)("in %s the day %j starts at its first instant", (zone, [y, m, d], firstInstant) => {
    inZone(zone, () => {
      const noon = new Date(y, m - 1, d, 12).getTime();
      const dayBefore = new Date(y, m - 1, d - 1, 12).getTime();
      expect(dayStart(noon)).toBe(firstInstant);
      expect(localParts(firstInstant)).toEqual([y, m, d, 1, 0]);
      expect(nextDayStart(dayBefore)).toBe(firstInstant);
      expect(dayStart(firstInstant)).toBe(firstInstant);
      expect(dayStart(firstInstant - 1)).toBe(dayStart(dayBefore));
      expect(isDayOver(dayBefore, firstInstant - 1)).toBe(false);
      expect(isDayOver(dayBefore, firstInstant)).toBe(true);
      expect(dateOnlyAlertAt(noon)).toBe(firstInstant + 8 * HOUR);
      expect((nextDayStart(noon) - firstInstant) / HOUR).toBe(23);
    });
  });

  it("gives the 25-hour day before a fall-back at midnight its full length (Santiago)", () => {
    inZone("America/Santiago", () => {
      // On 2022-04-03 the clock went from 00:00 back to 23:00 of 2 April: 2 April lasts 25 hours.
      const start = dayStart(new Date(2022, 3, 2, 12).getTime());
      expect(localParts(start)).toEqual([2022, 4, 2, 0, 0]);
      expect((nextDayStart(start) - start) / HOUR).toBe(25);
      expect(localParts(nextDayStart(start))).toEqual([2022, 4, 3, 0, 0]);
    });
  });
});

describe("compareOccurrences", () => {
  const at = (d: number, h: number, min = 0) => new Date(2026, 2, d, h, min).getTime();
  const timed = (id: string, t: number) => occ({ id, plannedAt: t, alertAt: t });
  const dateOnly = (id: string, d: number) => occ({ id, plannedAt: at(d, 0), alertAt: at(d, 9), dateOnly: true });

  it("puts a timed instance at 23:00 before the date-only instance of the same day", () => {
    expect(compareOccurrences(timed("late", at(10, 23)), dateOnly("day", 10))).toBeLessThan(0);
    expect(compareOccurrences(dateOnly("day", 10), timed("late", at(10, 23)))).toBeGreaterThan(0);
  });

  it("orders by day first, then timed before date-only, then by alert time", () => {
    const items = [
      dateOnly("d11", 11),
      timed("t11-0800", at(11, 8)),
      dateOnly("d10", 10),
      timed("t10-2300", at(10, 23)),
      timed("t10-0700", at(10, 7)),
      timed("t10-0930", at(10, 9, 30)),
    ];
    const order = [...items].sort(compareOccurrences).map((o) => o.id);
    expect(order).toEqual(["t10-0700", "t10-0930", "t10-2300", "d10", "t11-0800", "d11"]);
  });

  it("orders by the snoozed alert time, not the planned time", () => {
    const snoozed = occ({ id: "s", plannedAt: at(10, 8), alertAt: at(10, 12), state: "snoozed" as OccurrenceState });
    expect([snoozed, timed("t", at(10, 10))].sort(compareOccurrences).map((o) => o.id)).toEqual(["t", "s"]);
  });
});
