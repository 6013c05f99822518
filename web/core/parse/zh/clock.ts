// Clock times: "9:30", "下午3点半", ranges "3点到5点" / "3到5点", and a period word alone
// ("晚上" is 20:00). Runs only when no relative offset was found.

import { inferAmPm, rangeMinutes } from "../resolveDate";
import type { TimeOfDay } from "../types";
import { MINUTE_WORD, NUM, PERIOD, STANDALONE_PERIOD } from "./constants";
import { takeAlarmNoun } from "./alarm";
import { takeDeadlineMarker } from "./deadline";
import { parseZhNumber, zhMinutes } from "./number";
import { applyZhPeriod, periodOf } from "./period";
import { takeZhRangeEnd } from "./range";
import { nowForAmPm, type ZhState } from "./state";
import { cutAt } from "./text";

const colonTime = new RegExp(`(${PERIOD})?([0-9]{1,2})[:：]([0-9]{2})`, "u");
const pointTime = new RegExp(`(${PERIOD})?(${NUM})点钟?(${MINUTE_WORD})?`, "u");
// The start of a range written without its own "点": "3到" of "3到5点", "从下午3至" of "从下午3至5点".
const bareRangeStart = new RegExp(`(从)?(${PERIOD})?(${NUM})(?:到|至)$`, "u");
const periodAlone = new RegExp(`(${STANDALONE_PERIOD})(?!的)`, "u");

interface Found {
  /** The text with the time (and its range end) cut out. */
  text: string;
  /** Where the time stood: deadline markers and alarm nouns are looked for here. */
  index: number;
  time: TimeOfDay;
  durationMin: number | null;
}

/** Takes a range end right after a start time cut at index. */
function withRangeEnd(text: string, index: number, time: TimeOfDay): Found {
  const end = takeZhRangeEnd(text, index, time);
  if (end === null) return { text, index, time, durationMin: null };
  return { text: end.text, index: end.cutFrom ? index - 1 : index, time, durationMin: end.durationMin };
}

function readColonTime(text: string, amPmNow: Date | null): Found | null {
  if (!text.includes(":") && !text.includes("：")) return null;
  const m = colonTime.exec(text);
  if (m === null) return null;
  const [whole, period, h, mm] = m;
  const hour = Number(h);
  const minute = Number(mm);
  if (hour > 23 || minute > 59) return null;
  const time = { hour: period === undefined ? inferAmPm(hour, minute, amPmNow) : applyZhPeriod(period, hour), minute };
  return withRangeEnd(cutAt(text, m.index, whole.length), m.index, time);
}

function readPointTime(text: string, amPmNow: Date | null): Found | null {
  if (!text.includes("点")) return null;
  const m = pointTime.exec(text);
  if (m === null) return null;
  const [whole, period, number, minuteWord] = m;
  const end = m.index + whole.length;
  // 早一点 / 晚一点 mean "a little earlier / later"; 8点的课 and 八点档 name no time.
  if ((period === "早" || period === "晚") && number === "一" && minuteWord === undefined) return null;
  if (text[end] === "的" && takeAlarmNoun(text, end).noun === null) return null;
  if (text[end] === "档") return null;
  const hour = parseZhNumber(number ?? "");
  const minute = zhMinutes(minuteWord ?? "");
  // Minutes past 59 (3点75分) are no clock time; the phrase stays in the title.
  if (hour === null || hour > 24 || minute > 59) return null;

  if (period === undefined) {
    const before = bareRangeStart.exec(text.slice(0, m.index));
    const startHour = before === null ? null : parseZhNumber(before[3] ?? "");
    if (before !== null && startHour !== null && startHour <= 24) {
      const startPeriod = before[2];
      const start = {
        hour: startPeriod === undefined ? inferAmPm(startHour, 0, amPmNow) : applyZhPeriod(startPeriod, startHour),
        minute: 0,
      };
      const length = rangeMinutes(start, hour, minute, false);
      if (length !== null) {
        return { text: cutAt(text, before.index, end - before.index), index: before.index, time: start, durationMin: length };
      }
    }
  }
  const time = { hour: period === undefined ? inferAmPm(hour, minute, amPmNow) : applyZhPeriod(period, hour), minute };
  return withRangeEnd(cutAt(text, m.index, whole.length), m.index, time);
}

function readPeriodAlone(text: string): Found | null {
  const m = periodAlone.exec(text);
  const time = m === null ? null : periodOf(m[0])?.defaultTime;
  if (m === null || time === null || time === undefined) return null;
  return { text: cutAt(text, m.index, m[0].length), index: m.index, time: { ...time }, durationMin: null };
}

export function takeClock(s: ZhState): ZhState {
  if (s.parts.relativeMs !== null) return s;
  const amPmNow = nowForAmPm(s);
  const timed = readColonTime(s.text, amPmNow) ?? readPointTime(s.text, amPmNow);
  const found = timed ?? readPeriodAlone(s.text);
  if (found === null) return s;
  const marker = takeDeadlineMarker(found.text, found.index);
  // Only a written time takes "的闹钟" with it; a period word alone ("晚上") takes no noun.
  const noun = timed === null ? { text: marker.text, noun: null } : takeAlarmNoun(marker.text, found.index);
  s.text = noun.text;
  s.alarmNoun = noun.noun ?? s.alarmNoun;
  s.parts.time = found.time;
  s.parts.deadline = s.parts.deadline || marker.found;
  s.durationMin = found.durationMin;
  return s;
}
