// Splitting a Chinese line: a run of day words (明天和后天, 下周一和周三, 3月5号和6号), then in
// each copy a run of clock times (下午3点和5点). Inherited parts (下, the month, the period
// word) are written into every copy so each copy parses on its own.

import { expandRun, findTokenRun, hasRepeatedToken, stickyEnd, type SplitToken, type TokenReader } from "./split-run";

const NUM = "(?:\\d{1,2}|[零一二两三四五六七八九十]{1,3})";
const WEEK = "(?:周|星期|礼拜)";
const PERIOD = "(?:凌晨|早上|早晨|上午|中午|下午|傍晚|晚上|夜里|深夜|晚|早)";

const refusal = /每|工作日|上班日|天天|隔天/u;
const dayWord = /大后天|后天|明天|明日|明早|明晚|今天|今日|今早|今晚/y;
const weekdayPhrase = new RegExp(`(下+|这个|这|本)?${WEEK}(?:[一二三四五六日天]|[1-7](?![天次趟日号回]))`, "y");
const monthDay = new RegExp(`${NUM}月${NUM}[号日]`, "y");
const bareDay = new RegExp(`${NUM}[号日]`, "y");
const timeToken = new RegExp(`(${PERIOD})?(?:\\d{1,2}[:：]\\d{2}|${NUM}点(?:半|一刻|三刻|整|${NUM}分?)?)`, "y");

const nextWeekLead = new RegExp(`^(下+)${WEEK}`, "u");
const monthLead = new RegExp(`^${NUM}月`, "u");
const periodLead = new RegExp(`^${PERIOD}`, "u");

const joiner = stickyEnd(/以及|还有|和|跟|与|及|、/y);
const dropAfter = /^都/u;
const refusedAfter = /^(?:的|之间)/u;

function readAt(re: RegExp, text: string, index: number): RegExpExecArray | null {
  re.lastIndex = index;
  return re.exec(text);
}

function token(text: string, start: number, length: number): SplitToken {
  return { text, start, end: start + length };
}

const dayTokenAt: TokenReader = (text, index, previous) => {
  const word = readAt(dayWord, text, index);
  if (word !== null) return token(word[0], index, word[0].length);
  const weekday = readAt(weekdayPhrase, text, index);
  if (weekday !== null) {
    const inherited = weekday[1] === undefined && previous !== null ? (nextWeekLead.exec(previous.text)?.[1] ?? "") : "";
    return token(inherited + weekday[0], index, weekday[0].length);
  }
  const date = readAt(monthDay, text, index);
  if (date !== null) return token(date[0], index, date[0].length);
  const month = previous === null ? null : monthLead.exec(previous.text);
  if (month !== null) {
    const day = readAt(bareDay, text, index);
    if (day !== null) return token(month[0] + day[0], index, day[0].length);
  }
  return null;
};

const timeTokenAt: TokenReader = (text, index, previous) => {
  const m = readAt(timeToken, text, index);
  if (m === null) return null;
  const inherited = m[1] === undefined && previous !== null ? (periodLead.exec(previous.text)?.[0] ?? "") : "";
  return token(inherited + m[0], index, m[0].length);
};

function isRefused(text: string, end: number): boolean {
  return refusedAfter.test(text.slice(end));
}

/** `maxPieces` lets a caller that caps the count stop early: past it the line stays whole. */
export function splitChinese(text: string, maxPieces = Infinity): string[] {
  if (refusal.test(text)) return [text];
  const days = findTokenRun(text, dayTokenAt, joiner, true);
  if (days !== null && (hasRepeatedToken(days) || isRefused(text, days.end))) return [text];
  if (days !== null && days.tokens.length > maxPieces) return [text];
  const pieces = days === null ? [text] : expandRun(text, days, dropAfter);
  const result: string[] = [];
  for (const piece of pieces) {
    const times = findTokenRun(piece, timeTokenAt, joiner, false);
    if (times === null) {
      result.push(piece);
      if (result.length > maxPieces) return [text];
      continue;
    }
    if (hasRepeatedToken(times) || isRefused(piece, times.end)) return [text];
    if (result.length + times.tokens.length > maxPieces) return [text];
    result.push(...expandRun(piece, times, dropAfter));
  }
  return result;
}
