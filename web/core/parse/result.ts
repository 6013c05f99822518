// The common ending of both parsers: from what a parser collected to the `ParseResult`
// (confidence, the date-only flag, the title fallbacks and the optional fields).

import { codePointLength, normalizeDurationMin, normalizeLeadMin } from "../model";
import { isParseDateOnly } from "./resolveDate";
import type { DateParts, ParseResult } from "./types";

export interface ParseOutcome {
  /** The line as typed. */
  input: string;
  /** The cleaned title; may be empty. */
  title: string;
  /** The noun of a set-alarm command ("闹钟", "Alarm"...), when there was one. */
  alarmNoun: string | null;
  parts: DateParts;
  /** Usually `resolveDate(parts, now)`. */
  fireAt: Date | null;
  durationMin: number | null;
  leadMin: number;
  findPlace: (title: string) => string | null;
  now: Date;
}

const maxPlace = 40;

export function finishParse(o: ParseOutcome): ParseResult {
  const { parts, fireAt } = o;
  const timeOfDay = parts.relativeMs === null && parts.time !== null ? { hour: parts.time.hour, minute: parts.time.minute } : null;
  const confidence =
    fireAt === null && parts.recurrence === null
      ? "none"
      : parts.time !== null || parts.relativeMs !== null || parts.recurrence !== null
        ? "high"
        : "low";
  const title = o.title.trim() || o.alarmNoun || o.input.trim();
  const place = o.findPlace(title);
  const placeLength = place === null ? 0 : codePointLength(place);
  return {
    title,
    fireAt,
    timeOfDay,
    recurrence: parts.recurrence,
    confidence,
    dateOnly: isParseDateOnly(parts, fireAt, o.now),
    durationMin: timeOfDay !== null ? normalizeDurationMin(o.durationMin) : null,
    place: place !== null && placeLength >= 2 && placeLength <= maxPlace ? place : null,
    leadMin: timeOfDay !== null ? normalizeLeadMin(o.leadMin) : 0,
  };
}
