// Days named in the line: tomorrow, tonight, the weekend, end of week or month, next week or
// month, "the 5th of next month" and weekdays. Calendar dates, holidays and a bare day of the
// month are read by dates.ts. A deadline word in front ("by Friday") is cut with the day and
// marks the day as a deadline.

import { daysInMonth, isoWeekdayOf, localTime } from "../../days";
import { ambiguousWeekdayNames, tomorrowWords, tonightWords, weekdayOfName, weekdayPositionWords } from "./constants";
import { D12, ORD, WD_TOKEN, WE, WS, after, alt, cut, findFirst, lazyPattern, tail } from "./patterns";
import { hasDay, mentions, wordTest, type EnState } from "./state";

/** An optional deadline word in front of a day phrase, captured as group 1. */
export const DEADLINE = `(?:${WS}(by|before|due)\\s+)?`;

const dayAfterTomorrow = lazyPattern(`${DEADLINE}(?:${WS}the\\s+)?${WS}day\\s+after\\s+(?:tomorrow|tmrw|tmr)${WE}`);
const tomorrow = lazyPattern(`${DEADLINE}${WS}(?:${alt(tomorrowWords)})${WE}`);
const today = lazyPattern(`${DEADLINE}${WS}today${WE}`);
const tonight = lazyPattern(`${DEADLINE}(?:(?:${WS}at\\s+)?(${D12})(?::(\\d{2}))?\\s)?${WS}(?:${alt(tonightWords)})${WE}`);

const weekend = lazyPattern(
  `(?:${WS}(by|before)\\s+)?(?:${WS}(?:on|over|at|during)\\s+)?(?:${WS}the\\s+)?(?:${WS}(next|nxt|this|coming)\\s+)?${WS}weekend${WE}`,
);
const endOfPeriod = lazyPattern(
  `(?:${WS}(?:by|before)\\s+)?(?:(?:${WS}the\\s+)?${WS}end\\s+of\\s+(?:(?:the|this)\\s+)?(week|month)|${WS}(eow|eom))${WE}`,
);
const dayOfNextMonth = lazyPattern(`${DEADLINE}(?:${WS}on\\s+)?(?:${WS}the\\s+)?(${D12})${ORD}?\\s+of\\s+next\\s+month${WE}`);
const nextWeekOrMonth = lazyPattern(`(?:${WS}(by|before)\\s+)?${WS}(?:next|nxt)\\s+(week|month)${WE}(?!['’]s)`);
const weekday = lazyPattern(
  `${DEADLINE}(?:${WS}(on)\\s+)?(?:${WS}(this\\s+coming|next|nxt|this|coming)\\s+)?(${WD_TOKEN})(?:,\\s*the\\s+${D12}${ORD}${WE})?`,
);

const positionBefore = lazyPattern(`(?<![\\p{L}\\p{N}])(?:${alt(weekdayPositionWords)}|\\d+${ORD})\\s*$`, "iu");
const digitAfter = /^\s*(?:at\s+|@\s*)?\d/iu;

type DayRule = (s: EnState) => boolean;

function namedDay(re: () => RegExp, offset: number): DayRule {
  return (s) => {
    const m = findFirst(s.text, re());
    if (m === null) return false;
    s.parts.dayOffset = offset;
    if (m[1] !== undefined) s.parts.deadline = true;
    s.text = cut(s.text, m);
    return true;
  };
}

const takeTonight: DayRule = (s) => {
  const m = findFirst(s.text, tonight(), (m) => {
    if (m[2] === undefined) return true;
    const hour = Number(m[2]);
    return hour >= 1 && hour <= 12 && (m[3] === undefined || Number(m[3]) <= 59);
  });
  if (m === null) return false;
  s.parts.dayOffset = 0;
  if (m[1] !== undefined) s.parts.deadline = true;
  s.periodKey = "tonight";
  if (m[2] !== undefined) s.hourWordPair = { hour: Number(m[2]), minute: m[3] === undefined ? 0 : Number(m[3]) };
  s.text = cut(s.text, m);
  return true;
};

const takeWeekend: DayRule = (s) => {
  const m = findFirst(s.text, weekend());
  if (m === null) return false;
  const q = (m[2] ?? "").toLowerCase();
  s.parts.weekend = { nextWeeks: q === "next" || q === "nxt" ? 1 : 0 };
  if (m[1] !== undefined) s.parts.deadline = true;
  s.text = cut(s.text, m);
  return true;
};

const takeEndOfPeriod: DayRule = (s) => {
  const m = findFirst(s.text, endOfPeriod());
  if (m === null) return false;
  const which = (m[1] ?? m[2] ?? "").toLowerCase();
  const now = s.now;
  if (which === "week" || which === "eow") {
    const wd = isoWeekdayOf(now);
    s.parts.dayOffset = wd <= 5 ? 5 - wd : 12 - wd;
  } else {
    const year = now.getFullYear();
    const month = now.getMonth() + 1;
    s.parts.explicitDate = { month, day: daysInMonth(year, month), year };
  }
  s.namedTime = { hour: 17, minute: 0 };
  s.text = cut(s.text, m);
  return true;
};

/** The given day in the month after now's, clipped to that month's length. */
function dayInNextMonth(now: Date, day: number): { month: number; day: number; year: number } {
  const first = new Date(localTime(now.getFullYear(), now.getMonth() + 1, 1, 12));
  const year = first.getFullYear();
  const month = first.getMonth() + 1;
  return { month, day: Math.min(day, daysInMonth(year, month)), year };
}

const takeDayOfNextMonth: DayRule = (s) => {
  const m = findFirst(s.text, dayOfNextMonth(), (m) => Number(m[2]) >= 1 && Number(m[2]) <= 31);
  if (m === null) return false;
  s.parts.explicitDate = dayInNextMonth(s.now, Number(m[2]));
  if (m[1] !== undefined) s.parts.deadline = true;
  s.text = cut(s.text, m);
  return true;
};

const takeNextWeekOrMonth: DayRule = (s) => {
  const m = findFirst(s.text, nextWeekOrMonth());
  if (m === null) return false;
  if ((m[2] ?? "").toLowerCase() === "week") s.parts.dayOffset = 8 - isoWeekdayOf(s.now);
  else s.parts.explicitDate = dayInNextMonth(s.now, 1);
  if (m[1] !== undefined) s.parts.deadline = true;
  s.text = cut(s.text, m);
  return true;
};

function acceptWeekday(m: RegExpExecArray, text: string): boolean {
  if (positionBefore().test(tail(text, m.index))) return false;
  const name = (m[4] ?? "").replace(/\.$/, "").toLowerCase();
  if (!ambiguousWeekdayNames.includes(name)) return true;
  return m[1] !== undefined || m[2] !== undefined || m[3] !== undefined || digitAfter.test(after(text, m));
}

const takeWeekday: DayRule = (s) => {
  const m = findFirst(s.text, weekday(), acceptWeekday);
  const day = m === null ? null : weekdayOfName(m[4] ?? "");
  if (m === null || day === null) return false;
  const q = (m[3] ?? "").toLowerCase();
  s.parts.weekday = { day, nextWeeks: q === "next" || q === "nxt" ? 1 : 0 };
  if (m[1] !== undefined) s.parts.deadline = true;
  s.text = cut(s.text, m);
  return true;
};

/** A rule that only runs when the line mentions one of the words its pattern needs. */
function needing(words: readonly string[], rule: DayRule): DayRule {
  const test = wordTest(words);
  return (s) => mentions(s, test) && rule(s);
}

const namedDayRules: readonly DayRule[] = [
  needing(["after"], namedDay(dayAfterTomorrow, 2)),
  // Every spelling of tomorrow begins with one of these.
  needing(["tom", "tmr", "tmw", "2mor"], namedDay(tomorrow, 1)),
  needing(["today"], namedDay(today, 0)),
  needing(["toni", "2ni"], takeTonight),
];

const laterDayRules: readonly DayRule[] = [
  needing(["weekend"], takeWeekend),
  needing(["end", "eow", "eom"], takeEndOfPeriod),
  needing(["month"], takeDayOfNextMonth),
  needing(["next", "nxt"], takeNextWeekOrMonth),
  needing(["mon", "tue", "wed", "thu", "fri", "sat", "sun"], takeWeekday),
];

/** Named days, the weekend, end of week or month, next week or month, and weekdays, in order. */
export function takeEnNamedDays(s: EnState): void {
  for (const rule of namedDayRules) {
    if (rule(s)) break;
  }
  for (const rule of laterDayRules) {
    if (hasDay(s) || s.parts.recurrence !== null) return;
    rule(s);
  }
}
