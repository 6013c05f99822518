// The working state the steps of the Chinese pipeline hand on to each other. It lives for one
// call of `parseChinese`; a step that recognises a phrase updates it in place (copying it per
// step cost more than the step itself) and hands on the same object.

import type { DateParts } from "../types";

export interface ZhState {
  readonly now: Date;
  /** What is left of the line after the phrases recognised so far were cut out. */
  text: string;
  alarmNoun: string | null;
  parts: DateParts;
  durationMin: number | null;
  leadMin: number;
}

/** The moment handed to inferAmPm: only when the line names no day other than today. */
export function nowForAmPm(s: ZhState): Date | null {
  const p = s.parts;
  const otherDay =
    (p.dayOffset !== null && p.dayOffset !== 0) || p.weekday !== null || p.weekend !== null || p.explicitDate !== null || p.recurrence !== null;
  return otherDay ? null : s.now;
}

export function isValidTime(ms: number): boolean {
  return Number.isFinite(ms) && Math.abs(ms) <= 8.64e15;
}
