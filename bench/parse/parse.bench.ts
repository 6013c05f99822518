// How to run (from web/): npx vitest bench --run ../bench/parse
//
// Entry parsing runs on every keystroke in the composer and again for each piece of a split
// line. Prints lines per second and per-line p50 / p99 / p100 over a generated corpus of
// Chinese and mixed lines, the worst time over adversarial lines, and how the time grows from
// 1,000- to 4,000-character adversarial lines (about 4x means linear).

import { bench, describe } from "vitest";
import { parseEntry } from "../../web/core/parse/entry";
import { parseChinese } from "../../web/core/parse/zh";

const now = new Date(2026, 2, 4, 10, 0, 0, 0);

const days = ["", "明天", "后天", "今天", "今晚", "明早", "大后天", "周五", "下周三", "这周末", "3月15号", "十二月三十一日", "3天后"];
const times = ["", "8点", "下午3点", "晚上8点半", "9:30", "3点到5点", "上午10点一刻", "中午", "凌晨2点", "7点零五"];
const repeats = ["", "", "", "每天", "每周一三五", "工作日", "每两周", "隔天", "每月15号", "周一到周五"];
const tasks = ["开会", "去人民医院看病", "交报告", "给妈妈打电话", "在国家大剧院看演出", "买牛奶", "健身", "去火车站接人", "写周报", "call mom", "review PR #42"];
const tails = ["", "", "，提前10分钟提醒我", "之前", "的闹钟", "，别忘了", " meeting at 5pm"];
const prefixes = ["", "", "提醒我", "请帮我", "帮我定个", "记得"];

function pick<T>(list: readonly T[], i: number, salt: number): T {
  return list[(i * 7919 + salt * 104729) % list.length] as T;
}

function corpus(size: number): string[] {
  const lines: string[] = [];
  for (let i = 0; i < size; i++) {
    lines.push(
      pick(prefixes, i, 1) + pick(repeats, i, 2) + pick(days, i, 3) + pick(times, i, 4) + pick(tasks, i, 5) + pick(tails, i, 6),
    );
  }
  return lines;
}

function adversarial(length: number): string[] {
  const fill = (unit: string, tail = ""): string => unit.repeat(Math.ceil(length / unit.length)).slice(0, length - tail.length) + tail;
  return [
    fill("1"),
    fill("1", "点"),
    fill("1", "天后"),
    fill("十", "分钟后"),
    fill("二三"),
    fill("每"),
    fill("每周一"),
    fill("下", "周末"),
    fill("前"),
    fill("之前"),
    fill(" ", "提前"),
    fill("，", "提前10分钟"),
    fill("提前"),
    fill("去"),
    fill("去人民"),
    fill("去人民医院"),
    fill("3点到"),
    fill("3:00-"),
    fill("的闹钟"),
    fill("周一到"),
    fill("明天"),
    fill("月1"),
    fill("1 "),
    fill("点半"),
    fill("a1 "),
    fill("帮我定个", "的闹钟"),
  ];
}

function percentile(sorted: number[], p: number): number {
  return sorted[Math.min(sorted.length - 1, Math.ceil((p / 100) * sorted.length) - 1)] as number;
}

function timeEach(lines: string[], rounds: number): number[] {
  const times: number[] = [];
  for (let r = 0; r < rounds; r++) {
    for (const line of lines) {
      const t0 = performance.now();
      parseEntry(line, now);
      times.push(performance.now() - t0);
    }
  }
  return times.sort((a, b) => a - b);
}

function worst(lines: string[], parse: (text: string, now: Date) => unknown = parseEntry): { ms: number; line: string } {
  let result = { ms: 0, line: "" };
  for (const line of lines) {
    let best = Infinity;
    // The best of a few runs keeps a garbage-collection pause from passing for a slow pattern.
    for (let r = 0; r < 5; r++) {
      const t0 = performance.now();
      parse(line, now);
      best = Math.min(best, performance.now() - t0);
    }
    if (best > result.ms) result = { ms: best, line };
  }
  return result;
}

const lines = corpus(2400);
const adversarial1k = adversarial(1000);
const adversarial4k = adversarial(4000);

function report(): void {
  timeEach(lines, 2); // warm-up
  const t0 = performance.now();
  const each = timeEach(lines, 5);
  const total = performance.now() - t0;
  const worst1k = worst(adversarial1k);
  const worst4k = worst(adversarial4k);
  const ms = (v: number): string => `${(v * 1000).toFixed(1)} µs`;
  console.log(`[parse] corpus: ${lines.length} lines x 5 rounds`);
  console.log(`[parse] lines per second: ${Math.round(each.length / (total / 1000))}`);
  console.log(`[parse] per line p50 ${ms(percentile(each, 50))}, p99 ${ms(percentile(each, 99))}, p100 ${ms(each[each.length - 1] as number)}`);
  console.log(`[parse] adversarial 1,000 chars worst ${ms(worst1k.ms)} (${JSON.stringify(worst1k.line.slice(0, 12))}…)`);
  console.log(`[parse] adversarial 4,000 chars worst ${ms(worst4k.ms)} (${JSON.stringify(worst4k.line.slice(0, 12))}…)`);
  console.log(`[parse] worst 4,000 / worst 1,000 = ${(worst4k.ms / worst1k.ms).toFixed(2)} (linear is about 4)`);
  // The Chinese parser alone: parseEntry sends lines without an ideograph to the English one.
  const zh1k = worst(adversarial1k, parseChinese);
  const zh4k = worst(adversarial4k, parseChinese);
  console.log(`[parse] Chinese parser alone: worst 1,000 chars ${ms(zh1k.ms)} (${JSON.stringify(zh1k.line.slice(0, 12))}…), 4,000 chars ${ms(zh4k.ms)} (${JSON.stringify(zh4k.line.slice(0, 12))}…), ratio ${(zh4k.ms / zh1k.ms).toFixed(2)}`);
}

report();

describe("parseEntry", () => {
  bench("corpus of Chinese and mixed lines", () => {
    for (const line of lines) parseEntry(line, now);
  });
  bench("adversarial 1,000-character lines", () => {
    for (const line of adversarial1k) parseEntry(line, now);
  });
});
