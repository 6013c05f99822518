// The one place the rest of the system asks for the next fire time of any repeat rule.

import { nextCustomFireTime } from "./custom";
import { nextSimpleFireTime } from "./simple";
import type { Moment, RecurrenceRule, TimeOfDay } from "./types";

export * from "./types";
export { holidayTable, holidayEntryOf, isWorkingDay, type HolidayEntry } from "./holidays";
export { canEverMatch, matchesSimpleRule, nextSimpleFireTime } from "./simple";
export {
  copyCustomRule,
  isDateOnlyRule,
  isValidCustomRule,
  maxPeriods,
  nextCustomFireTime,
  reanchorCustomRule,
  type Reanchored,
} from "./custom";

/**
 * The next fire time strictly after `now` at the given time of day, or null when the series has
 * ended. Without an anchor the series counts from now (a new task, or a simple rule after a full
 * edit); the next instance of a running series passes the task's `plannedAt`.
 */
export function nextFireTime(
  rule: RecurrenceRule,
  now: Moment,
  timeOfDay: TimeOfDay,
  anchor?: Moment,
): number | null {
  if (rule.freq === "custom") return nextCustomFireTime(rule, now, timeOfDay, anchor ?? now);
  return nextSimpleFireTime(rule, now, timeOfDay, anchor);
}
