import { describe, expect, it } from "vitest";
import { notifRequestId } from "../../reminders/ids";
import {
  buildTaskEdit,
  durationFromEnd,
  editChangeKind,
  editDraftOf,
  endsNextDay,
  endTimeField,
  formatDateField,
  formatTimeField,
  invalidEditFields,
  parseDateTimeFields,
  parseTimeField,
  type EditDraft,
  type EditField,
  type TaskEdit,
} from "./edit";
import type { TaskItem } from "./rows";
import { at, item, minute, thu } from "./test-fixtures";

const weekly = { freq: "weekly" as const, weekdays: [4] };

/** A one-off reminder at 15:00 today with some of everything. */
const timed = item({ title: "Dentist", list: "Health", durationMin: 45, leadMin: 10, place: " Clinic " }, thu(15));
const repeating = item({ title: "Standup", recurrence: weekly }, thu(9, 30));
const noted = item({ title: "Idea", durationMin: 30, leadMin: 10 }, thu(8), { state: "noted" });
const dateOnly = item({ title: "Pay rent", durationMin: 30, leadMin: 10 }, thu(9), { dateOnly: true });

function draft(of: TaskItem, change: Partial<EditDraft> = {}): EditDraft {
  return { ...editDraftOf(of), ...change };
}

function editOf(of: TaskItem, change: Partial<EditDraft>): TaskEdit {
  const result = buildTaskEdit(of, draft(of, change));
  if (!result.ok) throw new Error(`draft refused: ${result.invalid.join(", ")}`);
  return result.edit;
}

describe("field texts", () => {
  it("writes and reads back a local date and time", () => {
    expect(formatDateField(thu(9, 5))).toBe("2026-03-05");
    expect(formatTimeField(thu(9, 5))).toBe("09:05");
    expect(parseDateTimeFields("2026-03-05", "09:05")).toBe(thu(9, 5));
  });

  it.each<[string, string, number | null]>([
    ["2026-02-30", "10:00", at(2026, 3, 2, 10)],
    ["2026-12-31", "24:00", at(2027, 1, 1, 0)],
    ["2026-3-5", "10:00", null],
    ["2026-03-05", "9:00", null],
    ["2026-03-05", "", null],
    ["", "10:00", null],
    ["2026-03-05T", "10:00", null],
    ["２０２６-03-05", "10:00", null],
  ])("parseDateTimeFields(%j, %j)", (date, time, expected) => {
    expect(parseDateTimeFields(date, time)).toBe(expected);
  });

  it.each<[string, number | null]>([
    ["00:00", 0],
    ["15:05", 905],
    ["23:59", 1439],
    ["24:00", null],
    ["12:60", null],
    ["1:00", null],
    ["", null],
  ])("parseTimeField(%j)", (time, expected) => {
    expect(parseTimeField(time)).toBe(expected);
  });

  it.each<[string, number | null, string, boolean]>([
    ["22:00", 180, "01:00", true],
    ["09:00", 90, "10:30", false],
    ["22:00", 120, "00:00", true],
    ["21:59", 120, "23:59", false],
    ["", 30, "", false],
    ["10:00", null, "", false],
  ])("end of %j for %j minutes", (time, duration, end, nextDay) => {
    expect(endTimeField(time, duration)).toBe(end);
    expect(endsNextDay(time, duration)).toBe(nextDay);
  });

  it.each<[string, string, number | null]>([
    ["10:00", "11:30", 90],
    ["22:00", "01:00", 180],
    ["10:00", "10:00", null],
    ["10:00", "09:59", 1439],
    ["", "10:00", null],
    ["10:00", "", null],
  ])("durationFromEnd(%j, %j)", (time, end, expected) => {
    expect(durationFromEnd(time, end)).toBe(expected);
  });
});

describe("editDraftOf", () => {
  // JSON texts, so that the field order is checked too.
  it.each<[string, TaskItem, EditDraft]>([
    [
      "timed",
      timed,
      { title: "Dentist", date: "2026-03-05", time: "15:00", keepRepeat: false, mode: "gentle", list: "Health", durationMin: 45, leadMin: 10, place: "Clinic" },
    ],
    [
      "repeating",
      repeating,
      { title: "Standup", date: "2026-03-05", time: "09:30", keepRepeat: true, mode: "gentle", list: null, durationMin: null, leadMin: 0, place: "" },
    ],
    [
      "noted",
      noted,
      { title: "Idea", date: "", time: "", keepRepeat: false, mode: "gentle", list: null, durationMin: null, leadMin: 0, place: "" },
    ],
    [
      "date-only",
      dateOnly,
      { title: "Pay rent", date: "2026-03-05", time: "", keepRepeat: false, mode: "gentle", list: null, durationMin: null, leadMin: 0, place: "" },
    ],
  ])("%s", (_name, of, expected) => {
    expect(JSON.stringify(editDraftOf(of))).toBe(JSON.stringify(expected));
  });
});

describe("editChangeKind", () => {
  const now = thu(12);
  const missed = item({ title: "Dentist" }, thu(9), { state: "missed" });
  const ringing = item({ title: "Dentist" }, thu(11, 30));
  // The alert is at 12:05 but its early notification (lead 10) rang at 11:55.
  const earlyRung = item({ title: "Dentist", leadMin: 10 }, thu(12, 5), {
    waveAlarmIds: [notifRequestId("o1", thu(12, 5) - 10 * minute, 0)],
  });
  const earlyToCome = item({ title: "Dentist", leadMin: 10 }, thu(12, 15), {
    waveAlarmIds: [notifRequestId("o1", thu(12, 5), 0)],
  });

  it.each<[string, TaskItem, Partial<EditDraft>, string]>([
    ["nothing changed", timed, {}, "none"],
    ["title only padded", timed, { title: "  Dentist " }, "none"],
    ["place only padded", timed, { place: "Clinic  " }, "none"],
    ["list only", timed, { list: "Errands" }, "content-only"],
    ["list removed", timed, { list: null }, "content-only"],
    ["place only", timed, { place: "Hospital" }, "content-only"],
    ["title of a reminder still to come", timed, { title: "Dentist, bring card" }, "full"],
    ["title of a missed reminder", missed, { title: "Dentist, bring card" }, "content-only"],
    ["title of a ringing reminder", ringing, { title: "Dentist, bring card" }, "content-only"],
    ["title after its early alert rang", earlyRung, { title: "Dentist, bring card" }, "content-only"],
    ["title before its early alert", earlyToCome, { title: "Dentist, bring card" }, "full"],
    ["title of a note", noted, { title: "Better idea" }, "full"],
    ["blank title on a missed reminder", missed, { title: "   " }, "full"],
    ["date", timed, { date: "2026-03-06" }, "full"],
    ["time", timed, { time: "15:30" }, "full"],
    ["keep repeating", repeating, { keepRepeat: false }, "full"],
    ["mode", timed, { mode: "strong" }, "full"],
    ["duration", timed, { durationMin: null }, "full"],
    ["lead", timed, { leadMin: 30 }, "full"],
  ])("%s", (_name, of, change, expected) => {
    expect(editChangeKind(of, draft(of, change), now)).toBe(expected);
  });
});

describe("buildTaskEdit", () => {
  it("sends the typed title and the new time, and only the changed optional fields", () => {
    const edit = editOf(timed, { title: " Dentist ", time: "16:30", list: "Errands", place: "  " });
    expect(JSON.stringify(edit)).toBe(
      JSON.stringify({ title: " Dentist ", fireAt: thu(16, 30), recurrence: null, dateOnly: false, alertMode: "gentle", list: "Errands", place: null }),
    );
  });

  it("sends duration and lead when they changed", () => {
    const edit = editOf(timed, { durationMin: 90, leadMin: 0, place: "Clinic" });
    expect(Object.keys(edit)).toEqual(["title", "fireAt", "recurrence", "dateOnly", "alertMode", "durationMin", "leadMin"]);
    expect(edit.durationMin).toBe(90);
    expect(edit.leadMin).toBe(0);
  });

  it.each<[string, TaskItem, Partial<EditDraft>, Pick<TaskEdit, "fireAt" | "recurrence" | "dateOnly">]>([
    ["a date without a time is date-only at 09:00", timed, { date: "2026-03-09", time: "" }, { fireAt: at(2026, 3, 9, 9), recurrence: null, dateOnly: true }],
    ["clearing date and time makes a note", timed, { date: "", time: "" }, { fireAt: null, recurrence: null, dateOnly: false }],
    ["a note given a day and time", noted, { date: "2026-03-06", time: "07:15" }, { fireAt: thu(7, 15, 1), recurrence: null, dateOnly: false }],
    ["keeping the repeat moves its time of day", repeating, { time: "10:45" }, { fireAt: thu(10, 45), recurrence: weekly, dateOnly: false }],
    ["keeping the repeat with no date uses the alert's day", repeating, { date: "", time: "10:45" }, { fireAt: thu(10, 45), recurrence: weekly, dateOnly: false }],
    ["keeping the repeat with no time keeps its time of day", repeating, { time: "" }, { fireAt: null, recurrence: weekly, dateOnly: false }],
    ["unticking keep-repeat makes a one-off", repeating, { keepRepeat: false }, { fireAt: thu(9, 30), recurrence: null, dateOnly: false }],
    // Daylight-saving days in New York and Berlin: 09:00 of the day, not 9 hours after midnight.
    ["date-only on a spring-forward day (New York)", timed, { date: "2025-03-09", time: "" }, { fireAt: at(2025, 3, 9, 9), recurrence: null, dateOnly: true }],
    ["date-only on a fall-back day (Berlin)", timed, { date: "2025-10-26", time: "" }, { fireAt: at(2025, 10, 26, 9), recurrence: null, dateOnly: true }],
  ])("%s", (_name, of, change, expected) => {
    const edit = editOf(of, change);
    expect({ fireAt: edit.fireAt, recurrence: edit.recurrence, dateOnly: edit.dateOnly }).toEqual(expected);
    if (edit.dateOnly && edit.fireAt !== null) expect(formatTimeField(edit.fireAt)).toBe("09:00");
  });

  // A field that holds text but no readable date or time must not save as "no date" (a note)
  // or as "no time" (the old time of a repeating task, or a date-only reminder).
  it.each<[string, TaskItem, Partial<EditDraft>, EditField[]]>([
    ["unreadable date with a time", timed, { date: "2026-3-5" }, ["date"]],
    ["unreadable date without a time", timed, { date: "5 March", time: "" }, ["date"]],
    ["unreadable time", timed, { time: "3pm" }, ["time"]],
    ["both unreadable", timed, { date: "tomorrow", time: "3pm" }, ["date", "time"]],
    ["a time whose day was lost", timed, { date: "" }, ["date"]],
    ["unreadable time of a repeating task", repeating, { time: "25" }, ["time"]],
    ["unreadable day of a repeating task", repeating, { date: "2026-03", time: "10:00" }, ["date"]],
    ["unreadable time after unticking keep-repeat", repeating, { keepRepeat: false, time: "9.30" }, ["time"]],
  ])("refuses %s", (_name, of, change, invalid) => {
    const d = draft(of, change);
    expect(buildTaskEdit(of, d)).toEqual({ ok: false, invalid });
    expect(invalidEditFields(of, d)).toEqual(invalid);
  });

  it.each<[string, TaskItem, Partial<EditDraft>]>([
    ["the starting draft", timed, {}],
    ["date and time cleared on purpose", timed, { date: "", time: "" }],
    ["time cleared on purpose", timed, { time: "" }],
    ["a repeating task's time cleared", repeating, { time: "" }],
  ])("accepts %s", (_name, of, change) => {
    expect(invalidEditFields(of, draft(of, change))).toEqual([]);
    expect(buildTaskEdit(of, draft(of, change)).ok).toBe(true);
  });
});
