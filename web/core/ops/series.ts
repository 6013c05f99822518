// The time of day and the first day of a repeating task's series. `plannedAt` is an instant and
// loses what the series said: a series at 24:00 or later ("every Monday at 24:00", "tonight at
// 1" with a repeat) fires early on the following day, and a time the clock skipped on the first
// day (02:30 on a spring-forward day) was moved to 03:30. Reading the hour and minute off
// `plannedAt` would move such a series to the wrong day or time for good, so the line the task
// was typed as is read again and its time of day is taken when it still produces `plannedAt`.

import { dayStart, midnightOf, nextDayStart } from "../days";
import type { Task } from "../model";
import { parseEntry } from "../parse/entry";
import { atTimeOfDay, rolloverDays } from "../rules/calendar";
import { matchesSimpleRule } from "../rules/simple";
import type { RecurrenceRule, TimeOfDay } from "../rules/types";

const hourMs = 3_600_000;
const dayMs = 24 * hourMs;

export function sameRule(a: RecurrenceRule | null, b: RecurrenceRule | null): boolean {
  return JSON.stringify(a) === JSON.stringify(b);
}

/** The wall-clock time of an instant. */
export function timeOfDayOf(t: number): TimeOfDay {
  const d = new Date(t);
  return { hour: d.getHours(), minute: d.getMinutes() };
}

/**
 * Whether the wall-clock time of `t` may hide another time of day: hours up to 05 can be the
 * roll-over of 24:00 to 29:59, and a day whose length is not 24 hours has a skipped hour.
 */
function mayHideTimeOfDay(t: number): boolean {
  return new Date(t).getHours() < 6 || nextDayStart(t) - dayStart(t) !== dayMs;
}

/** Whether `timeOfDay` applied to the series' own day gives exactly the instant `t`. */
export function producesInstant(timeOfDay: TimeOfDay, t: number, rule: RecurrenceRule | null): boolean {
  const day = midnightOf(t) - rolloverDays(timeOfDay);
  if (atTimeOfDay(day, timeOfDay) !== t) return false;
  if (rule === null || rule.freq === "custom" || rule.freq === "everyNDays") return true;
  return matchesSimpleRule(rule, atTimeOfDay(day, { hour: 12, minute: 0 }), t);
}

/** The time of day every instance of the task's series is generated at. */
export function seriesTimeOfDay(task: Pick<Task, "plannedAt" | "recurrence" | "rawInput" | "createdAt">): TimeOfDay {
  const plain = timeOfDayOf(task.plannedAt);
  if (task.recurrence === null || task.recurrence.freq === "custom" || !mayHideTimeOfDay(task.plannedAt)) return plain;
  const parse = parseEntry(task.rawInput, new Date(task.createdAt));
  const typed = parse.timeOfDay;
  if (typed === null || !sameRule(parse.recurrence, task.recurrence)) return plain;
  return producesInstant(typed, task.plannedAt, task.recurrence) ? typed : plain;
}

/** Local midnight of the day the series' first instance belongs to (before any roll-over). */
export function seriesAnchor(plannedAt: number, timeOfDay: TimeOfDay): number {
  return atTimeOfDay(midnightOf(plannedAt) - rolloverDays(timeOfDay), { hour: 0, minute: 0 });
}
