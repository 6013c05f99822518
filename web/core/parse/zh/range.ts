// The far end of a time range written after a start time: "到5点", "-10:30", "至晚上8点之间".

import { rangeMinutes } from "../resolveDate";
import type { TimeOfDay } from "../types";
import { MINUTE_WORD, NUM, PERIOD, anyOf, rangeSeparators } from "./constants";
import { parseZhNumber, zhMinutes } from "./number";
import { applyZhPeriod } from "./period";
import { cutAt, matchAt } from "./text";

const rangeEnd = new RegExp(
  `\\s*${anyOf(rangeSeparators)}\\s*(${PERIOD})?(?:([0-9]{1,2})[:：]([0-9]{2})|(${NUM})点钟?(${MINUTE_WORD})?)(?:之间)?`,
  "uy",
);

export interface RangeEnd {
  text: string;
  durationMin: number;
  /** A "从" before the start was cut too, so the start's position moved one character left. */
  cutFrom: boolean;
}

/** Reads a range end right at index and cuts it when the range has a length. */
export function takeZhRangeEnd(text: string, index: number, start: TimeOfDay): RangeEnd | null {
  const m = matchAt(text, index, rangeEnd);
  if (m === null) return null;
  const [whole, period, colonHour, colonMinute, pointHour, minuteWord] = m;
  const hour = colonHour !== undefined ? Number(colonHour) : parseZhNumber(pointHour ?? "");
  const minute = colonMinute !== undefined ? Number(colonMinute) : zhMinutes(minuteWord ?? "");
  if (hour === null || hour > 24 || minute > 59) return null;
  const endHour = period === undefined ? hour : applyZhPeriod(period, hour);
  const length = rangeMinutes(start, endHour, minute, period !== undefined);
  if (length === null) return null;
  let rest = cutAt(text, index, whole.length);
  const cutFrom = index > 0 && rest[index - 1] === "从";
  if (cutFrom) rest = cutAt(rest, index - 1, 1);
  return { text: rest, durationMin: length, cutFrom };
}
