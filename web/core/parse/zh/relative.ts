// Relative offsets: "10分钟后", "半小时后", "2个半小时之后". An offset wins over every day
// and clock phrase, so the later day and time steps are skipped when one is found.

import { AFTER, NUM } from "./constants";
import { takeAlarmNoun } from "./alarm";
import { parseZhNumber } from "./number";
import { isValidTime, type ZhState } from "./state";
import { cutMatch } from "./text";

const second = 1000;
const minute = 60 * second;
const hour = 60 * minute;

type OffsetOf = (m: RegExpExecArray) => number | null;

const times = (unit: number, plus = 0): OffsetOf => (m) => {
  const n = parseZhNumber(m[1] ?? "");
  return n === null ? null : n * unit + plus;
};

const relativeForms: readonly { pattern: RegExp; offset: OffsetOf }[] = [
  { pattern: new RegExp(`(${NUM})(?:秒钟|秒)${AFTER}`, "u"), offset: times(second) },
  { pattern: new RegExp(`(${NUM})分钟${AFTER}`, "u"), offset: times(minute) },
  { pattern: new RegExp(`(${NUM})个半(?:小时|钟头)${AFTER}`, "u"), offset: times(hour, 30 * minute) },
  { pattern: new RegExp(`一刻钟${AFTER}`, "u"), offset: () => 15 * minute },
  { pattern: new RegExp(`半个?小时${AFTER}`, "u"), offset: () => 30 * minute },
  { pattern: new RegExp(`(${NUM})个?(?:小时|钟头)${AFTER}`, "u"), offset: times(hour) },
];

export function takeRelative(s: ZhState): ZhState {
  // Every offset ends in "后" ("之后"); most lines have none and need no pattern run.
  if (!s.text.includes("后")) return s;
  for (const form of relativeForms) {
    const cut = cutMatch(s.text, form.pattern);
    if (cut === null) continue;
    const ms = form.offset(cut.match);
    // An offset too large for a date is as unreadable as a bad number: left in the title.
    if (ms === null || !isValidTime(s.now.getTime() + ms)) continue;
    const noun = takeAlarmNoun(cut.rest, cut.index);
    s.text = noun.text;
    s.alarmNoun = noun.noun ?? s.alarmNoun;
    s.parts.relativeMs = ms;
    return s;
  }
  return s;
}
