// Splitting an English line: a run of days ("Monday and Thursday", "today, tomorrow"), then in
// each copy a run of clock times ("at 3 and 5pm"). A time without am/pm takes the am/pm of the
// last time of its run, so each copy reads the same hour the whole line meant.

import { expandRun, findTokenRun, hasRepeatedToken, stickyEnd, type SplitToken, type TokenReader, type TokenRun } from "./split-run";

const refusal =
  /(?<![\p{L}\p{N}])(?:every|each|daily|weekly|monthly|yearly|weekdays|weekends|mondays|tuesdays|wednesdays|thursdays|fridays|saturdays|sundays)(?![\p{L}\p{N}])/iu;
const dayToken =
  /(?<![\p{L}\p{N}])(?:(?:next|this)\s+)?(?:today|tomorrow|tonight|monday|tuesday|wednesday|thursday|friday|saturday|sunday)(?![\p{L}\p{N}_])/iuy;
const timeToken = /(?<![\p{L}\p{N}:])\d{1,2}(?::\d{2})?(?:\s*(?:am|pm))?(?![\p{L}\p{N}_])/iuy;
const joiner = stickyEnd(/\s*,\s*and\s+|\s*,\s*|\s+and\s+|\s*&\s*/iuy);

const possessiveAfter = /^['’]s/u;
const betweenBefore = /(?<![\p{L}\p{N}])between\s+$/iu;
const meridiemAtEnd = /(am|pm)$/iu;
const atBefore = /(?<![\p{L}\p{N}])at\s+$/iu;

function reader(re: RegExp): TokenReader {
  return (text, index) => {
    re.lastIndex = index;
    const m = re.exec(text);
    return m === null ? null : { text: m[0], start: index, end: index + m[0].length };
  };
}

const dayTokenAt = reader(dayToken);
const timeTokenAt = reader(timeToken);

/**
 * The run of clock times with the am/pm of its last time carried to the bare ones, or null
 * when the run cannot be read as clock times ("3 and 5pm" without "at" may be a count).
 */
export function enTimeRun(text: string): TokenRun | null {
  const run = findTokenRun(text, timeTokenAt, joiner, false);
  if (run === null) return null;
  const lastMeridiem = meridiemAtEnd.exec(run.tokens[run.tokens.length - 1]?.text ?? "")?.[1] ?? null;
  const bare = (t: SplitToken) => !meridiemAtEnd.test(t.text) && !t.text.includes(":");
  const first = run.tokens[0];
  if (first !== undefined && bare(first) && !atBefore.test(text.slice(0, run.start))) return null;
  const tokens: SplitToken[] = [];
  for (const t of run.tokens) {
    if (!bare(t)) tokens.push(t);
    else if (lastMeridiem === null) return null;
    else tokens.push({ ...t, text: t.text + lastMeridiem });
  }
  return { ...run, tokens };
}

function refusedRun(text: string, run: TokenRun, isDayRun: boolean): boolean {
  if (hasRepeatedToken(run)) return true;
  if (isDayRun && possessiveAfter.test(text.slice(run.end))) return true;
  return betweenBefore.test(text.slice(0, run.start));
}

/** `maxPieces` lets a caller that caps the count stop early: past it the line stays whole. */
export function splitEnglish(text: string, maxPieces = Infinity): string[] {
  if (refusal.test(text)) return [text];
  const days = findTokenRun(text, dayTokenAt, joiner, false);
  if (days !== null && refusedRun(text, days, true)) return [text];
  if (days !== null && days.tokens.length > maxPieces) return [text];
  const pieces = days === null ? [text] : expandRun(text, days, null);
  const result: string[] = [];
  for (const piece of pieces) {
    const times = enTimeRun(piece);
    if (times === null) {
      result.push(piece);
      if (result.length > maxPieces) return [text];
      continue;
    }
    if (refusedRun(piece, times, false)) return [text];
    if (result.length + times.tokens.length > maxPieces) return [text];
    result.push(...expandRun(piece, times, null));
  }
  return result;
}
