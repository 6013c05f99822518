// The editor's form model: the draft it starts from, the conversions between its text fields
// and times, whether a save needs a full reschedule, and the edit a full save sends.

import { dateOnlyAlertAt, isoDayText, localTime } from "../../core/days";
import type { TaskEdit } from "../../core/edit";
import {
  isActiveState,
  normalizeDurationMin,
  normalizeLeadMin,
  normalizePlace,
  type AlertMode,
  type RecurrenceRule,
} from "../../core/model";
import { effectiveAlertAt } from "../../reminders/alerts";
import type { TaskItem } from "./rows";

export type { TaskEdit } from "../../core/edit";

/** The editor's form state; every text as typed. Field order is the draft's contract. */
export interface EditDraft {
  title: string;
  /** "YYYY-MM-DD" or empty. */
  date: string;
  /** "HH:MM" on the 24-hour clock, or empty. */
  time: string;
  keepRepeat: boolean;
  mode: AlertMode;
  list: string | null;
  durationMin: number | null;
  /** 0 = no lead. */
  leadMin: number;
  /** Empty = no place. */
  place: string;
}

export type EditField = "date" | "time";

/**
 * A draft whose date or time field holds text that is not a date or a time cannot be saved:
 * reading it as "no date" would quietly turn a reminder into a note, and reading it as "no
 * time" would quietly keep the old time. Only fields emptied on purpose mean "none".
 */
export type TaskEditResult = { ok: true; edit: TaskEdit } | { ok: false; invalid: EditField[] };

export type EditChangeKind = "none" | "content-only" | "full";

const datePattern = /^(\d{4})-(\d{2})-(\d{2})$/;
const timePattern = /^(\d{2}):(\d{2})$/;

function two(n: number): string {
  return String(n).padStart(2, "0");
}

export function formatDateField(ms: number): string {
  return isoDayText(ms);
}

export function formatTimeField(ms: number): string {
  const d = new Date(ms);
  return `${two(d.getHours())}:${two(d.getMinutes())}`;
}

/** The local moment of the two fields; calendar overflow (a 31 April) rolls forward. */
export function parseDateTimeFields(date: string, time: string): number | null {
  const dm = datePattern.exec(date);
  const tm = timePattern.exec(time);
  if (dm === null || tm === null) return null;
  return localTime(Number(dm[1]), Number(dm[2]) - 1, Number(dm[3]), Number(tm[1]), Number(tm[2]));
}

/** The minute of the day, or null. */
export function parseTimeField(time: string): number | null {
  const tm = timePattern.exec(time);
  if (tm === null) return null;
  const hour = Number(tm[1]);
  const minute = Number(tm[2]);
  return hour < 24 && minute < 60 ? hour * 60 + minute : null;
}

function minuteField(minuteOfDay: number): string {
  return `${two(Math.floor(minuteOfDay / 60))}:${two(minuteOfDay % 60)}`;
}

export function endTimeField(time: string, durationMin: number | null): string {
  const start = parseTimeField(time);
  if (start === null || durationMin === null) return "";
  return minuteField((start + durationMin) % 1440);
}

/** An end at or before the start is on the next day; an end equal to the start is no duration. */
export function durationFromEnd(time: string, end: string): number | null {
  const start = parseTimeField(time);
  const stop = parseTimeField(end);
  if (start === null || stop === null) return null;
  let length = stop - start;
  if (length <= 0) length += 1440;
  return normalizeDurationMin(length);
}

export function endsNextDay(time: string, durationMin: number | null): boolean {
  const start = parseTimeField(time);
  if (start === null || durationMin === null) return false;
  return start + durationMin >= 1440;
}

export function editDraftOf(item: TaskItem): EditDraft {
  const { task, occ } = item;
  const noted = occ.state === "noted";
  const noTime = noted || occ.dateOnly;
  return {
    title: task.title,
    date: noted ? "" : formatDateField(occ.alertAt),
    time: noTime ? "" : formatTimeField(occ.alertAt),
    keepRepeat: task.recurrence !== null,
    mode: task.alertMode,
    list: task.list,
    durationMin: noTime ? null : normalizeDurationMin(task.durationMin),
    leadMin: noTime ? 0 : normalizeLeadMin(task.leadMin),
    place: normalizePlace(task.place) ?? "",
  };
}

export function editChangeKind(item: TaskItem, draft: EditDraft, now: number): EditChangeKind {
  const start = editDraftOf(item);
  if (
    draft.date !== start.date ||
    draft.time !== start.time ||
    draft.keepRepeat !== start.keepRepeat ||
    draft.mode !== start.mode ||
    draft.durationMin !== start.durationMin ||
    draft.leadMin !== start.leadMin
  ) {
    return "full";
  }
  if (draft.title.trim() === start.title.trim()) {
    const samePlace = normalizePlace(draft.place) === normalizePlace(start.place);
    return draft.list === start.list && samePlace ? "none" : "content-only";
  }
  const { task, occ } = item;
  // A reminder still to come carries its title in its notification, which must be rebuilt.
  const stillToRing = isActiveState(occ.state) && effectiveAlertAt(task, occ, now) > now;
  return occ.state !== "noted" && !stillToRing && draft.title.trim() !== "" ? "content-only" : "full";
}

/** The fields of the draft that hold text that is neither empty nor readable. */
export function invalidEditFields(item: TaskItem, draft: EditDraft): EditField[] {
  const rule = draft.keepRepeat ? item.task.recurrence : null;
  const invalid: EditField[] = [];
  if (rule !== null) {
    if (draft.time === "") return invalid;
    if (draft.date !== "" && !datePattern.test(draft.date)) invalid.push("date");
    if (!timePattern.test(draft.time)) invalid.push("time");
    return invalid;
  }
  // A time without a day cannot be kept: the day was lost (a half-typed date reads as empty),
  // not cleared on purpose, which empties both fields.
  if (draft.date === "") return draft.time === "" ? invalid : ["date"];
  if (!datePattern.test(draft.date)) invalid.push("date");
  if (draft.time !== "" && !timePattern.test(draft.time)) invalid.push("time");
  return invalid;
}

function fireTimeOf(item: TaskItem, draft: EditDraft, rule: RecurrenceRule | null): { fireAt: number | null; dateOnly: boolean } {
  if (rule !== null) {
    if (draft.time === "") return { fireAt: null, dateOnly: false };
    const date = draft.date === "" ? formatDateField(item.occ.alertAt) : draft.date;
    return { fireAt: parseDateTimeFields(date, draft.time), dateOnly: false };
  }
  if (draft.date === "") return { fireAt: null, dateOnly: false };
  if (draft.time === "") {
    const day = parseDateTimeFields(draft.date, "00:00");
    return day === null ? { fireAt: null, dateOnly: false } : { fireAt: dateOnlyAlertAt(day), dateOnly: true };
  }
  return { fireAt: parseDateTimeFields(draft.date, draft.time), dateOnly: false };
}

export function buildTaskEdit(item: TaskItem, draft: EditDraft): TaskEditResult {
  const invalid = invalidEditFields(item, draft);
  if (invalid.length > 0) return { ok: false, invalid };

  const { task } = item;
  // Unticking keep-repeat turns a repeating task into a one-off.
  const rule = draft.keepRepeat ? task.recurrence : null;
  const { fireAt, dateOnly } = fireTimeOf(item, draft, rule);
  const edit: TaskEdit = { title: draft.title, fireAt, recurrence: rule, dateOnly, alertMode: draft.mode };

  const start = editDraftOf(item);
  if (draft.list !== task.list) edit.list = draft.list;
  if (draft.durationMin !== start.durationMin) edit.durationMin = draft.durationMin;
  if (draft.leadMin !== start.leadMin) edit.leadMin = draft.leadMin;
  const place = normalizePlace(draft.place);
  if (place !== normalizePlace(start.place)) edit.place = place;
  return { ok: true, edit };
}
