// Days: day words (明天, 后天, 今晚...), "n天后", weekends, weekdays and month-day dates.
// Runs only when no relative offset was found.

import { isPossibleMonthDay } from "../resolveDate";
import { AFTER, NUM, WEEK, WEEK_QUALIFIER, anyOf, weekdayDigitExclusions, charClass, weekWords, zhDayWords, zhWeekdayDigits } from "./constants";
import { takeDeadlineMarker } from "./deadline";
import { parseZhNumber } from "./number";
import type { ZhState } from "./state";
import { cutMatch } from "./text";

const dayWord = new RegExp(anyOf(zhDayWords.map((d) => d.word)), "u");
const daysLater = new RegExp(`(${NUM})天${AFTER}`, "u");
const weekendPhrase = new RegExp(`${WEEK_QUALIFIER}?${WEEK}末`, "u");
const weekdayPhrase = new RegExp(
  `${WEEK_QUALIFIER}?${WEEK}(?:([一二三四五六日天])|([1-7])(?!${charClass(weekdayDigitExclusions)}))`,
  "u",
);
const monthDay = new RegExp(`(${NUM})月(${NUM})(?:号|日)`, "u");

/** Whether the text holds a word for "week" (周, 星期, 礼拜), which every weekday phrase needs. */
function mentionsWeek(text: string): boolean {
  return weekWords.some((word) => text.includes(word));
}

/** Weeks further: one per "下"; "这", "这个", "本" or nothing is this week. */
function weeksOf(qualifier: string | undefined): number {
  return qualifier === undefined ? 0 : [...qualifier].length;
}

interface Taken {
  text: string;
  deadline: boolean;
}

function cutWithDeadline(rest: string, index: number, deadline: boolean): Taken {
  const marker = takeDeadlineMarker(rest, index);
  return { text: marker.text, deadline: deadline || marker.found };
}

function takeDayWord(s: ZhState): ZhState | null {
  const cut = cutMatch(s.text, dayWord);
  if (cut === null) return null;
  const word = zhDayWords.find((d) => d.word === cut.match[0]);
  if (word === undefined) return null;
  const after = cutWithDeadline(cut.rest, cut.index, s.parts.deadline);
  const text = word.period === null ? after.text : after.text.slice(0, cut.index) + word.period + after.text.slice(cut.index);
  s.text = text;
  s.parts.dayOffset = word.offset;
  s.parts.deadline = after.deadline;
  return s;
}

function takeDaysLater(s: ZhState): ZhState | null {
  if (!s.text.includes("后")) return null;
  const cut = cutMatch(s.text, daysLater);
  if (cut === null) return null;
  const n = parseZhNumber(cut.match[1] ?? "");
  // A count of days beyond any calendar is as unreadable as a bad number.
  if (n === null || n > 1_000_000) return null;
  s.text = cut.rest;
  s.parts.dayOffset = n;
  return s;
}

function takeWeekend(s: ZhState): ZhState | null {
  if (!s.text.includes("末")) return null;
  const cut = cutMatch(s.text, weekendPhrase);
  if (cut === null) return null;
  const after = cutWithDeadline(cut.rest, cut.index, s.parts.deadline);
  s.text = after.text;
  s.parts.weekend = { nextWeeks: weeksOf(cut.match[1]) };
  s.parts.deadline = after.deadline;
  return s;
}

function takeWeekday(s: ZhState): ZhState | null {
  if (!mentionsWeek(s.text)) return null;
  const cut = cutMatch(s.text, weekdayPhrase);
  if (cut === null) return null;
  const day = cut.match[2] !== undefined ? (zhWeekdayDigits[cut.match[2]] ?? 0) : Number(cut.match[3]);
  const after = cutWithDeadline(cut.rest, cut.index, s.parts.deadline);
  s.text = after.text;
  s.parts.weekday = { day, nextWeeks: weeksOf(cut.match[1]) };
  s.parts.deadline = after.deadline;
  return s;
}

function takeMonthDay(s: ZhState): ZhState | null {
  if (!s.text.includes("月")) return null;
  const cut = cutMatch(s.text, monthDay);
  if (cut === null) return null;
  const month = parseZhNumber(cut.match[1] ?? "");
  const day = parseZhNumber(cut.match[2] ?? "");
  // 2月30号 names no date: it stays in the title rather than sliding into March.
  if (month === null || day === null || !isPossibleMonthDay(month, day)) return null;
  const after = cutWithDeadline(cut.rest, cut.index, s.parts.deadline);
  s.text = after.text;
  s.parts.explicitDate = { month, day, year: null };
  s.parts.deadline = after.deadline;
  return s;
}

export function takeDay(s: ZhState): ZhState {
  if (s.parts.relativeMs !== null) return s;
  let state = takeDayWord(s) ?? takeDaysLater(s) ?? s;
  const hasRule = state.parts.recurrence !== null;
  if (state.parts.dayOffset === null && !hasRule) state = takeWeekend(state) ?? state;
  if (state.parts.dayOffset === null && state.parts.weekend === null && !hasRule) state = takeWeekday(state) ?? state;
  if (state.parts.dayOffset === null && state.parts.weekend === null && state.parts.weekday === null) {
    state = takeMonthDay(state) ?? state;
  }
  return state;
}
