// The line of encouragement above the list: three quotes per scene, one picked per local day.

import { pickText } from "../../locale";
import { dayKey } from "../format/time";
import type { Season } from "./season";

export type HourSlot = "any" | "morning" | "day" | "evening" | "night";

export interface Quote {
  text: string;
  slot: HourSlot;
}

export type SceneName = "spring" | "summer" | "autumn" | "pine";

export function sceneOfSeason(season: Season): SceneName {
  return season === "winter" ? "pine" : season;
}

// Each quote as [Chinese, English]. The apostrophes are U+2019.
const quoteTexts: Record<SceneName, readonly (readonly [string, string])[]> = {
  spring: [
    ["一次只做一件事，像花一朵一朵地开。", "One thing at a time, the way blossoms open."],
    ["慢慢来，春天也不是一天就到的。", "Go gently; spring doesn’t arrive in a day."],
    ["先迈出一小步，剩下的路会自己铺开。", "Take one small step, and the path unfolds."],
  ],
  summer: [
    ["天长，事也一件一件来。", "Long days, one task at a time."],
    ["把今天最要紧的那件做完，就很好。", "Finish the one that matters most today. That’s enough."],
    ["累了就歇一歇，树荫一直都在。", "Rest when you need to; the shade will wait."],
  ],
  autumn: [
    ["叶子一片一片落，事情一件一件做。", "Leaves fall one by one; so do tasks."],
    ["收获不赶时间，只看每一步。", "The harvest isn’t rushed. Just the next step."],
    ["把手头这件做好，秋天自会圆满。", "Do this one well, and the season fills itself."],
  ],
  pine: [
    ["雪落得很慢，也盖满了山。", "Snow falls slowly, and still covers the hills."],
    ["松树不急，冬天也一样长青。", "The pine is never in a hurry, and stays green."],
    ["一步一个脚印，走到春天。", "One footprint at a time, all the way to spring."],
  ],
};

/** The quotes of each scene, in the current UI language. */
export function sceneQuotes(): Record<SceneName, Quote[]> {
  const table = {} as Record<SceneName, Quote[]>;
  for (const scene of ["spring", "summer", "autumn", "pine"] as const) {
    table[scene] = quoteTexts[scene].map(([zh, en]) => ({ text: pickText(zh, en), slot: "any" as const }));
  }
  return table;
}

export function slotMatches(slot: HourSlot, hour: number): boolean {
  switch (slot) {
    case "any":
      return true;
    case "morning":
      return hour >= 5 && hour < 12;
    case "day":
      return hour >= 9 && hour < 18;
    case "evening":
      return hour >= 16 && hour < 23;
    case "night":
      return hour >= 20 || hour < 5;
  }
}

/** The djb2 hash over UTF-16 code units, as an unsigned 32-bit number. */
export function djb2(text: string): number {
  let h = 5381;
  for (let i = 0; i < text.length; i += 1) h = (Math.imul(h, 33) + text.charCodeAt(i)) >>> 0;
  return h;
}

export function pickByDay<T>(list: readonly T[], key: string): T {
  if (list.length === 0) throw new Error("pickByDay: empty list");
  return list[djb2(key) % list.length] as T;
}

export function quoteOfDay(scene: SceneName, now: number): string {
  const quotes = sceneQuotes()[scene];
  const hour = new Date(now).getHours();
  const matching = quotes.filter((q) => slotMatches(q.slot, hour));
  return pickByDay(matching.length > 0 ? matching : quotes, dayKey(now)).text;
}
