// The politeness prefix ("请帮我提醒我…", "记得…") and the set-alarm command ("帮我定个…闹钟").

import { ALARM_NOUN, anyOf, commandVerbs, politenessPhrases } from "./constants";
import { leadingAlarmNoun } from "./alarm";
import type { ZhState } from "./state";
import { collapseNumberSpaces } from "./text";

const politenessPrefix = new RegExp(`^(?:请|麻烦)?(?:帮我)?${anyOf(politenessPhrases)}[，,、\\s]*`, "u");

export function cutPolitenessPrefix(text: string): string {
  const m = politenessPrefix.exec(text);
  return m === null ? text : text.slice(m[0].length);
}

export function takePrefix(s: ZhState): ZhState {
  s.text = collapseNumberSpaces(cutPolitenessPrefix(s.text.trim()));
  return s;
}

// The command counts only when an alarm noun follows it, at once or after "…的" within the
// same clause: "定个明天8点的闹钟".
const setAlarmCommand = new RegExp(
  `^(?:请|麻烦)?(?:帮我|给我|替我)?${anyOf(commandVerbs)}(?:一个|个|一下)?(?=${ALARM_NOUN}|[^，,。]*的${ALARM_NOUN})`,
  "u",
);

export function takeCommand(s: ZhState): ZhState {
  const m = setAlarmCommand.exec(s.text);
  const text = m === null ? s.text : s.text.slice(m[0].length);
  const noun = leadingAlarmNoun(text);
  if (noun === null) {
    s.text = text;
  } else {
    s.text = text.slice(noun.length);
    s.alarmNoun = noun;
  }
  return s;
}
