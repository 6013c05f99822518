// The timing a parse result asks for.

import { dateOnlyAlertAt, isDayOver } from "../days";
import type { ParseResult } from "../parse/types";
import { nextFireTime } from "../rules";

export interface FireTime {
  isNote: boolean;
  dateOnly: boolean;
  fireAt: number;
  expired: boolean;
}

const nineAm = { hour: 9, minute: 0 };

/** A repeating task is never date-only here; only a date-only custom rule makes such instances. */
export function resolveFireTime(parse: ParseResult, now: number): FireTime {
  const fire = parse.fireAt === null ? null : parse.fireAt.getTime();
  const isNote = parse.recurrence === null && fire === null;
  const dateOnly = parse.dateOnly && parse.recurrence === null && fire !== null;
  let fireAt: number;
  if (parse.recurrence !== null) fireAt = nextFireTime(parse.recurrence, now, parse.timeOfDay ?? nineAm) ?? now;
  else if (fire === null) fireAt = now;
  else fireAt = dateOnly ? dateOnlyAlertAt(fire) : fire;
  // A time that is not a time can never lie ahead.
  const expired = !isNote && (!Number.isFinite(fireAt) || (dateOnly ? isDayOver(fireAt, now) : fireAt <= now));
  return { isNote, dateOnly, fireAt, expired };
}
