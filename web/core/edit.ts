// The change a full save of the editor asks for; the task operations apply it.

import type { AlertMode, RecurrenceRule } from "./model";

/** A full edit; the optional fields are present only when the user changed them. */
export interface TaskEdit {
  title: string;
  fireAt: number | null;
  recurrence: RecurrenceRule | null;
  dateOnly: boolean;
  alertMode: AlertMode;
  list?: string | null;
  durationMin?: number | null;
  leadMin?: number;
  place?: string | null;
}
