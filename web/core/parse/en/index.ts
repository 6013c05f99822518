// The English entry parser. The steps run in this order on one working text; each cuts what
// it recognised, and what is left becomes the title.

import { finishParse } from "../result";
import { resolveDate } from "../resolveDate";
import type { ParseResult } from "../types";
import { takeEnDates } from "./dates";
import { takeEnNamedDays } from "./days";
import { nextDayOfMonth } from "./fireTime";
import { takeEnLeadTime } from "./lead";
import { normalizeEnText } from "./normalize";
import { findEnPlace } from "./place";
import { politeWords, takeAlarmCommand, takePrefix } from "./prefix";
import { takeEnRelative } from "./relative";
import { takeEnRepeat } from "./repeat";
import { mentions, newEnState, wordTest, type EnState } from "./state";
import { readEnTime } from "./time";
import { cleanEnTitle } from "./title";

const marks = wordTest([",", ";", ".", "!", "?"]);

/** Every lead phrase ends with one of these ("early", "earlier", "before", "ahead", "in advance"). */
const leadWords = wordTest(["early", "before", "ahead", "advance"]);

/** Whether a bare hour may be read by the clock now: only when the line names no other day. */
function namesOnlyToday(s: EnState): boolean {
  const p = s.parts;
  return (
    (p.dayOffset === null || p.dayOffset === 0) &&
    p.weekday === null &&
    p.weekend === null &&
    p.explicitDate === null &&
    s.dayOfMonth === null &&
    p.recurrence === null
  );
}

function fireTimeOf(s: EnState): Date | null {
  const p = s.parts;
  if (s.dayOfMonth !== null && p.relativeMs === null && p.recurrence === null) {
    return nextDayOfMonth(s.dayOfMonth, p.time, p.deadline, s.now);
  }
  return resolveDate(p, s.now);
}

export function parseEnglish(text: string, now: Date): ParseResult {
  const s = newEnState(normalizeEnText(text), now);
  takePrefix(s);
  takeAlarmCommand(s);
  takeEnRepeat(s);
  takeEnRelative(s);
  const p = s.parts;
  if (p.relativeMs === null && p.dayOffset === null && p.explicitDate === null) {
    takeEnNamedDays(s);
    takeEnDates(s);
  }
  if (p.relativeMs === null) {
    s.nowForAmPm = namesOnlyToday(s) ? now : null;
    readEnTime(s);
  }
  if (p.time !== null && p.relativeMs === null && mentions(s, leadWords)) {
    const lead = takeEnLeadTime(s.text);
    if (lead !== null) {
      s.leadMin = lead.minutes;
      s.text = lead.rest;
    }
  }
  const fireAt = fireTimeOf(s);
  return finishParse({
    input: text,
    title: cleanEnTitle(s.text, s.polite, fireAt !== null || p.recurrence !== null, {
      prefixWords: mentions(s, politeWords),
      marks: mentions(s, marks),
    }),
    alarmNoun: s.alarmNoun,
    parts: p,
    fireAt,
    durationMin: s.durationMin,
    leadMin: s.leadMin,
    findPlace: findEnPlace,
    now,
  });
}
