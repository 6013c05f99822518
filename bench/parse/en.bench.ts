// How to run (from web/): npx vitest bench --run ../bench/parse
//
// The English parser and the splitter, which the composer runs on every keystroke. Prints
// lines per second and per-line p50 / p99 / p100 over a generated English corpus, the same for
// splitMulti on lines of two to seven pieces (each piece is parsed again, so it is reported
// apart), the worst time over adversarial lines, and how it grows from 1,000- to 4,000-character
// lines (about 4x means linear).

import { bench, describe } from "vitest";
import { parseEnglish } from "../../web/core/parse/en";
import { splitMulti } from "../../web/core/parse/split";

const now = new Date(2026, 4, 20, 10, 0, 0, 0);

const prefixes = ["", "", "", "remind me to ", "please ", "don't forget to ", "set an alarm for ", "can you remind me about "];
const tasks = ["call mom", "pay rent", "standup", "dentist", "buy milk", "review the Q3 report", "meet at Green Park Cafe", "drive to the Museum of Art", "water plants", "lemon tart for Sam"];
const repeats = ["", "", "", "", " every day", " daily", " every mon, wed and fri", " every other week", " every month on the 5th", " mon-fri", " weekly"];
const days = ["", "", " tomorrow", " today", " tonight", " on friday", " next monday", " this weekend", " by end of week", " next month", " on 5/21", " on July 4th", " the 15th", " in 3 days", " on Christmas"];
const times = ["", "", " at 5", " at 3pm", " at 10:30", " 3-5pm", " at noon", " after lunch", " in the morning", " at quarter to 5", " at 1530", " in 2 hours", " in half an hour"];
const tails = ["", "", "", ", 10 min early", ", remind me 30 minutes before", " please", "!"];

function pick<T>(list: readonly T[], i: number, salt: number): T {
  return list[(i * 7919 + salt * 104729) % list.length] as T;
}

function corpus(size: number): string[] {
  const lines: string[] = [];
  for (let i = 0; i < size; i++) {
    lines.push(pick(prefixes, i, 1) + pick(tasks, i, 2) + pick(repeats, i, 3) + pick(days, i, 4) + pick(times, i, 5) + pick(tails, i, 6));
  }
  return lines;
}

const dayWords = ["today", "tomorrow", "monday", "tuesday", "wednesday", "thursday", "friday"];
const clock = ["1", "2", "3", "4", "5", "6", "7"];

/** Lines of two to seven pieces: days, times, and both. */
function splitCorpus(size: number): string[] {
  const lines: string[] = [];
  for (let i = 0; i < size; i++) {
    const n = 2 + (i % 6);
    const task = pick(tasks, i, 7);
    const kind = i % 3;
    if (kind === 0) lines.push(`${task} at ${clock.slice(0, n - 1).join(", ")} and ${clock[n - 1]}pm`);
    else if (kind === 1) lines.push(`${task} ${dayWords.slice(0, n - 1).join(", ")} and ${dayWords[n - 1]}`);
    else lines.push(`${task} ${dayWords.slice(1, 1 + Math.max(1, Math.floor(n / 2))).join(" and ")} at 3 and 5pm`.replace(/^(.*?) (\w+) at/, "$1 $2 at"));
  }
  return lines;
}

function adversarial(length: number): string[] {
  const fill = (unit: string, tail = ""): string => unit.repeat(Math.ceil(length / unit.length)).slice(0, length - tail.length) + tail;
  return [
    fill("1"), fill("1", " days"), "in " + fill("1", " hours").slice(3), fill("1", "m"), fill("1", "am"), fill("1.1"),
    fill("1:"), fill("1/"), fill("12/"), fill("1-"), fill("3-"), fill("in 1 "), fill("in 1h"), fill("at "), fill("at 1"),
    fill("@1"), fill("by "), fill("on the "), fill("the 1st "), fill("1st of "), fill("jan 1, "), fill("mon, "),
    fill("monday and "), fill("every "), fill("every other "), fill("a "), fill("a couple of "), fill("half "),
    fill("quarter past "), fill("3 and "), fill("o'clock "), fill("Green "), fill("at Green "), fill("go to Green "),
    fill("at Green of "), fill("at 1 "), fill(" ", "x"), fill(" ,"), fill("remind me "), fill("9am 10 min early "),
    fill("10 min ", "early"), fill("1 hour and "), fill("tonight "), fill("9 tonight "), fill("end of "),
    fill("next "), fill("xmas "), fill("new year "), fill("a.m."), fill("-", "1"), fill("first mon "), fill("sun "),
    fill("buy daily "), fill("- ", "x"),
    // Long runs for the splitter: every token is a candidate piece.
    fill("monday, "), fill("monday and "), "at " + fill("1, ", "pm").slice(3), fill("10:30 & "), fill("today, ", "at 3 and 5pm"),
  ];
}

function percentile(sorted: number[], p: number): number {
  return sorted[Math.min(sorted.length - 1, Math.ceil((p / 100) * sorted.length) - 1)] as number;
}

function timeEach(lines: string[], rounds: number, run: (line: string) => unknown): number[] {
  const times: number[] = [];
  for (let r = 0; r < rounds; r++) {
    for (const line of lines) {
      const t0 = performance.now();
      run(line);
      times.push(performance.now() - t0);
    }
  }
  return times.sort((a, b) => a - b);
}

function worst(lines: string[], run: (line: string) => unknown): { ms: number; line: string } {
  let result = { ms: 0, line: "" };
  for (const line of lines) {
    let best = Infinity;
    // The best of a few runs keeps a garbage-collection pause from passing for a slow pattern.
    for (let r = 0; r < 5; r++) {
      const t0 = performance.now();
      run(line);
      best = Math.min(best, performance.now() - t0);
    }
    if (best > result.ms) result = { ms: best, line };
  }
  return result;
}

const parseLine = (line: string) => parseEnglish(line, now);
const splitOne = (line: string) => splitMulti(line, now, (e) => console.error(e));

const lines = corpus(2400);
const splitLines = splitCorpus(600);
const adversarial1k = adversarial(1000);
const adversarial4k = adversarial(4000);

function measure(tag: string, sample: string[], run: (line: string) => unknown): void {
  timeEach(sample, 2, run); // warm-up
  const t0 = performance.now();
  const each = timeEach(sample, 5, run);
  const total = performance.now() - t0;
  const us = (v: number): string => `${(v * 1000).toFixed(1)} µs`;
  console.log(`[${tag}] ${sample.length} lines x 5 rounds: ${Math.round(each.length / (total / 1000))} lines per second`);
  console.log(`[${tag}] per line p50 ${us(percentile(each, 50))}, p99 ${us(percentile(each, 99))}, p100 ${us(each[each.length - 1] as number)}`);
}

function report(): void {
  measure("parse en", lines, parseLine);
  measure("splitMulti", splitLines, splitOne);
  const us = (v: number): string => `${(v * 1000).toFixed(1)} µs`;
  for (const [tag, run] of [["parse en", parseLine], ["splitMulti", splitOne]] as const) {
    const w1 = worst(adversarial1k, run);
    const w4 = worst(adversarial4k, run);
    console.log(`[${tag}] adversarial worst 1,000 chars ${us(w1.ms)} (${JSON.stringify(w1.line.slice(0, 14))}…), 4,000 chars ${us(w4.ms)} (${JSON.stringify(w4.line.slice(0, 14))}…), ratio ${(w4.ms / w1.ms).toFixed(2)} (linear is about 4)`);
  }
}

report();

describe("English parsing and splitting", () => {
  bench("parseEnglish over the English corpus", () => {
    for (const line of lines) parseEnglish(line, now);
  });
  bench("splitMulti over lines of 2 to 7 pieces", () => {
    for (const line of splitLines) splitOne(line);
  });
  bench("parseEnglish over adversarial 1,000-character lines", () => {
    for (const line of adversarial1k) parseEnglish(line, now);
  });
});
