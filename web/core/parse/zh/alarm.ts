// Alarm nouns: the thing a set-alarm command asks for ("闹钟"), which becomes the title when
// nothing else is left. "提醒我" is the verb, not the noun.

import { ALARM_NOUN, alarmNouns, anyOf } from "./constants";
import { cutAt, matchAt } from "./text";

const alarmNounAt = new RegExp(`\\s*的(${anyOf(alarmNouns)})(?!我)`, "uy");

/** Cuts "的" and an alarm noun found right at index (blanks allowed before "的"). */
export function takeAlarmNoun(text: string, index: number): { text: string; noun: string | null } {
  const m = matchAt(text, index, alarmNounAt);
  return m === null ? { text, noun: null } : { text: cutAt(text, index, m[0].length), noun: m[1] ?? null };
}

const alarmNounFirst = new RegExp(`^${ALARM_NOUN}`, "u");

/** An alarm noun standing at the very start. */
export function leadingAlarmNoun(text: string): string | null {
  return alarmNounFirst.exec(text)?.[0] ?? null;
}
