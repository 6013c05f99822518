// The Chinese entry parser. The steps run in this fixed order, each on the text the previous
// ones left; each step's rules live in the file named after it.

import { resolveDate } from "../resolveDate";
import { finishParse } from "../result";
import { emptyDateParts, type ParseResult } from "../types";
import { takeClock } from "./clock";
import { takeDay } from "./days";
import { takeLead } from "./lead";
import { findZhPlace } from "./place";
import { takeCommand, takePrefix } from "./prefix";
import { takeRelative } from "./relative";
import { takeRepeat } from "./repeat";
import type { ZhState } from "./state";
import { cleanTitle } from "./title";

const steps: readonly ((s: ZhState) => ZhState)[] = [
  takePrefix,
  takeCommand,
  takeRepeat,
  takeRelative,
  takeDay,
  takeClock,
  takeLead,
];

export function parseChinese(text: string, now: Date): ParseResult {
  const start: ZhState = { now, text, alarmNoun: null, parts: emptyDateParts(), durationMin: null, leadMin: 0 };
  let s = start;
  for (const step of steps) s = step(s);
  return finishParse({
    input: text,
    title: cleanTitle(s.text),
    alarmNoun: s.alarmNoun,
    parts: s.parts,
    fireAt: resolveDate(s.parts, now),
    durationMin: s.durationMin,
    leadMin: s.leadMin,
    findPlace: findZhPlace,
    now,
  });
}

export { findZhPlace };
