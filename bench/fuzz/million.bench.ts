// How to run (from web/): npx vitest bench --run ../bench/fuzz
//
// A million random lines through the entry parser (and the Chinese parser alone, which the
// entry parser skips for lines without an ideograph). The lines are made of the words and
// marks both parsers react to, numbers, digit-and-colon runs and random characters, in random
// order and length, so they reach deep into every step. Prints how many calls threw (must be
// 0), the worst line with its time (the fifty slowest met are timed again, best of five, so
// a collection pause does not pass for a slow line) and the overall rate. Apart from the unit tests' fuzz
// properties: those check every field of every answer on far fewer lines.

import { bench, describe } from "vitest";
import { parseEntry } from "../../web/core/parse/entry";
import { parseChinese } from "../../web/core/parse/zh";
import { seeded } from "../parse/lines";

const lineCount = 1_000_000;

const englishWords = [
  "remind me to", "please", "set an alarm for", "don't forget", "every", "each", "other", "daily", "weekly",
  "biweekly", "monthly", "weekends", "weekday", "business day", "day", "days", "week", "fortnight", "month",
  "in", "an hour and a half", "half", "quarter", "of", "an", "a", "a couple of", "hours", "hr", "h", "m", "min",
  "minutes", "seconds", "from now", "later", "tomorrow", "tmrw", "today", "tonight", "the", "day after",
  "weekend", "next", "this", "coming", "end of", "eow", "eom", "by", "before", "due", "until", "on", "monday",
  "tue", "wed", "sun", "sat", "fridays", "mon-fri", "first", "last", "jan", "may", "sept", "december",
  "christmas", "eve", "new year's", "halloween", "st", "nd", "rd", "th", "at", "@", "around", "between", "and",
  "to", "till", "-", "–", "~", "am", "pm", "a.m.", "noon", "midnight", "lunch", "after work", "eod",
  "first thing", "before bed", "morning", "evening", "night", "arvo", "o'clock", "ish", "past", "hrs", "early",
  "ahead", "in advance", "remind me", "Main St", "look", "drive", "go", "Green", "Park", "Mum's", "TOMORROW",
  "Every", "AT", "5PM", "10:30", "3/15", "2026-07-04", "12th", "1530",
];
const chineseWords = [
  "明天", "后天", "今晚", "明早", "周", "星期", "礼拜", "下", "这个", "末", "每", "每个", "隔", "到", "至", "从",
  "之前", "前", "以前", "点", "半", "一刻", "分", "分钟", "小时", "个半", "秒", "后", "之后", "天", "月", "号", "日",
  "上午", "下午", "晚上", "凌晨", "中午", "夜里", "晚", "早", "的", "闹钟", "提醒", "提醒我", "帮我定个", "请",
  "提前", "通知我", "去", "在", "医院", "站", "路", "工作日", "十", "二十", "零", "两", "一", "三", "五", "七",
];
const marks = [" ", " ", " ", "  ", ",", "，", "。", ":", "：", "-", "～", "、", ".", "/", "'", "’", "!", "?", ";", "\u3000", "\u00a0", "\t"];
const oddChars = ["😀", "ſ", "K", "İ", "\u0301", "\ud800", "\udc00", "\u200b", "Ⅻ", "٣", "ｱ", "한"];
const digitRun = "0123456789:/.- ";

function randomLine(rand: () => number): string {
  const pick = <T>(list: readonly T[]): T => list[Math.floor(rand() * list.length)] as T;
  const pieces = Math.floor(rand() * 40);
  const chineseShare = rand();
  let line = "";
  for (let i = 0; i < pieces; i++) {
    const r = rand();
    if (r < 0.55) line += rand() < chineseShare ? pick(chineseWords) : pick(englishWords);
    else if (r < 0.75) line += String(Math.floor(rand() * (rand() < 0.7 ? 100 : 1e6)));
    else if (r < 0.85) {
      const n = 1 + Math.floor(rand() * 6);
      for (let k = 0; k < n; k++) line += digitRun[Math.floor(rand() * digitRun.length)];
    } else if (r < 0.95) line += pick(marks);
    else line += pick(oddChars);
    if (rand() < 0.6) line += " ";
  }
  return line;
}

interface Throw {
  line: string;
  error: string;
}

/** Keeps the slowest lines met so far, slowest first. */
class Slowest {
  readonly items: { ms: number; line: string }[] = [];
  constructor(private readonly size: number) {}

  offer(ms: number, line: string): void {
    if (this.items.length === this.size && ms <= (this.items[this.size - 1] as { ms: number }).ms) return;
    this.items.push({ ms, line });
    this.items.sort((a, b) => b.ms - a.ms);
    if (this.items.length > this.size) this.items.pop();
  }
}

function run(): void {
  const rand = seeded(20260520);
  const now = new Date(2026, 4, 20, 10, 0, 0, 0);
  const parseBoth = (line: string): void => {
    parseEntry(line, now);
    parseChinese(line, now);
  };
  const throws: Throw[] = [];
  let throwCount = 0;
  const slowest = new Slowest(50);
  const t0 = performance.now();
  for (let i = 0; i < lineCount; i++) {
    const line = randomLine(rand);
    const start = performance.now();
    try {
      parseBoth(line);
    } catch (error) {
      throwCount++;
      if (throws.length < 5) throws.push({ line, error: String(error) });
    }
    slowest.offer(performance.now() - start, line);
  }
  const totalMs = performance.now() - t0;
  // A single time can hold a collection pause or the machine being busy: the slowest lines
  // met are timed again, and the worst of their best-of-five times is the figure.
  let worst = { ms: 0, line: "", met: 0 };
  for (const { ms: met, line } of slowest.items) {
    let best = Infinity;
    for (let r = 0; r < 5; r++) {
      const start = performance.now();
      parseBoth(line);
      best = Math.min(best, performance.now() - start);
    }
    if (best > worst.ms) worst = { ms: best, line, met };
  }
  const us = (ms: number): string => `${(ms * 1000).toFixed(1)} µs`;
  console.log(
    [
      `[fuzz] ${lineCount.toLocaleString("en")} random lines, each through parseEntry and parseChinese, in ${(totalMs / 1000).toFixed(1)} s (${Math.round(lineCount / (totalMs / 1000))} lines per second)`,
      `[fuzz] throws: ${throwCount}`,
      ...throws.map((t) => `[fuzz]   ${JSON.stringify(t.line)}: ${t.error}`),
      `[fuzz] slowest single time met: ${us((slowest.items[0] ?? { ms: 0 }).ms)}`,
      `[fuzz] worst line (best of five, among the ${slowest.items.length} slowest met): ${us(worst.ms)} (${us(worst.met)} when met), ${worst.line.length} characters: ${JSON.stringify(worst.line)}`,
    ].join("\n"),
  );
}

run();

describe("random lines", () => {
  const rand = seeded(7);
  const sample = Array.from({ length: 1000 }, () => randomLine(rand));
  const now = new Date(2026, 4, 20, 10, 0, 0, 0);
  bench("parseEntry over 1,000 random lines", () => {
    for (const line of sample) parseEntry(line, now);
  });
});
