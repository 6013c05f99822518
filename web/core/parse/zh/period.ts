// Period words (上午, 下午, 晚上...) and what they do to an hour written after them.

import { zhPeriods, type ZhPeriod } from "./constants";

export function periodOf(word: string): ZhPeriod | undefined {
  return zhPeriods.find((p) => p.word === word);
}

/** The clock hour meant by an hour written after a period word. */
export function applyZhPeriod(word: string, hour: number): number {
  return periodOf(word)?.apply(hour) ?? hour;
}
