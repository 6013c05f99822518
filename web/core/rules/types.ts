// The repeat rule a task carries in its `recurrence` field. The entry parsers write the five
// simple forms; the custom form arrives only through sync or a backup from the phone edition.

export interface DailyRule {
  freq: "daily";
}

export interface WeeklyRule {
  freq: "weekly";
  /** ISO weekdays, 1 = Monday to 7 = Sunday; the parsers write them ascending, without repeats. */
  weekdays: number[];
}

export interface WorkdayRule {
  freq: "workday";
}

export interface EveryNDaysRule {
  freq: "everyNDays";
  /** Whole days, counted from the task's first fire time. */
  n: number;
}

export interface MonthlyDayRule {
  freq: "monthlyDay";
  /** 1 to 31; a shorter month fires on its last day. */
  day: number;
}

export type SimpleRecurrenceRule = DailyRule | WeeklyRule | WorkdayRule | EveryNDaysRule | MonthlyDayRule;

export type CustomRuleUnit = "day" | "week" | "month" | "year";

export interface CustomWeekdayEntry {
  /** ISO weekday 1 to 7. */
  day: number;
  /** 0 = every such weekday; n > 0 the n-th, n < 0 the n-th from the end (-53 to 53). */
  nth: number;
}

export type CustomRuleEnd = { until: number } | { count: number };

export interface CustomRecurrenceRule {
  freq: "custom";
  unit: CustomRuleUnit;
  /** 1 to 1000: every interval-th period. */
  interval: number;
  weekdays?: CustomWeekdayEntry[];
  /** -31 to 31 except 0; -1 is the last day of the month. */
  monthDays?: number[];
  /** 1 to 12. */
  months?: number[];
  /** -366 to 366 except 0. */
  setPositions?: number[];
  /** 1 to 7; Monday when absent. */
  weekStart?: number;
  dateOnly?: boolean;
  end?: CustomRuleEnd;
}

export type RecurrenceRule = SimpleRecurrenceRule | CustomRecurrenceRule;

export type RecurrenceFreq = RecurrenceRule["freq"];

/**
 * A local wall-clock time. Applied to a calendar day, an hour of 24 or more rolls into the
 * following day (24:00 is the midnight that ends the day).
 */
export interface TimeOfDay {
  hour: number;
  minute: number;
}

/** A point in time as the callers hold it: milliseconds since the epoch, or a Date. */
export type Moment = number | Date;
