// The words people put before the task itself: a polite request ("can you remind me to") and
// a set-alarm command ("set an alarm for"). Both only count at the start of the line.

import { mentions, wordTest, type EnState } from "./state";

const politePrefix =
  /^(?:hey\s+)?(?:(?:can|could|would|will)\s+you\s+)?(?:please\s+)?(?:remind\s+me(?:\s+(?:to|about|that))?|don['’]?t\s+forget:?(?:\s+to)?|remember\s+to|reminder:?|todo:?|to-do:?)\s+/iu;

/** The letters a polite prefix begins with ("hey", "can", "would", "please", "remind", "don't", "todo"...). */
const politeInitials = "hcwprdt";

const alarmCommand = /^\s*(?:please\s+)?(?:set|create|add|make)\s+(?:me\s+)?(?:(?:a|an)\s+)?(alarm|reminder)(?![\p{L}\p{N}])(?:\s+for(?![\p{L}\p{N}]))?/iu;

/** Every polite prefix holds one of these words ("reminder" holds "remind"). */
export const politeWords = wordTest(["remind", "forget", "remember", "todo", "to-do"]);

/** The text without a politeness prefix at its start, or null when there is none. */
export function cutPolitePrefix(text: string): string | null {
  // Every prefix begins with one of these letters; most lines begin with none of them.
  const first = text.charAt(0).toLowerCase();
  if (first === "" || !politeInitials.includes(first)) return null;
  const m = politePrefix.exec(text);
  return m === null ? null : " " + text.slice(m[0].length);
}

export function takePrefix(s: EnState): void {
  if (!mentions(s, politeWords)) return;
  const rest = cutPolitePrefix(s.text);
  if (rest === null) return;
  s.polite = true;
  s.text = rest;
}

/** The command names one of these; a line without either word holds no command. */
const alarmNouns = wordTest(["alarm", "reminder"]);

export function takeAlarmCommand(s: EnState): void {
  if (!mentions(s, alarmNouns)) return;
  const m = alarmCommand.exec(s.text);
  if (m === null) return;
  s.alarmNoun = (m[1] ?? "").toLowerCase() === "alarm" ? "Alarm" : "Reminder";
  s.text = " " + s.text.slice(m[0].length);
}
