// Lead time: "提前10分钟提醒我", "，提前半小时". Read only for a line with a clock time.

import { normalizeLeadMin } from "../../model";
import { NUM, charClass, leadEndPunctuation } from "./constants";
import { parseZhNumber } from "./number";
import type { ZhState } from "./state";
import { cutAt } from "./text";

const AMOUNT =
  `(?:(?<half>半个?(?:小时|钟头))|(?<quarter>一刻钟)|(?<hoursHalf>${NUM})个半(?:小时|钟头)` +
  `|(?<hours>${NUM})个?(?:小时|钟头)(?:\\s*(?<hoursMinutes>${NUM})(?:分钟|分))?|(?<minutes>${NUM})(?:分钟|分))`;
const VERB = `\\s*(?:提醒我|提醒|通知\\s*我(?![们的])|叫我|喊我)(?:一下)?`;
const END = charClass(leadEndPunctuation);
// The phrase ends with a reminder verb (cut with it), or at a pause that is not "…，通知".
const leadTime = new RegExp(
  `(?<![，,、\\s])[，,、\\s]*提前\\s*${AMOUNT}(?:${VERB}|(?=$|\\s|${END})(?![\\s${leadEndPunctuation}]+通知))`,
  "u",
);

function leadMinutesOf(g: Record<string, string | undefined>): number {
  const n = (text: string | undefined): number | null => (text === undefined ? null : parseZhNumber(text));
  if (g.half !== undefined) return 30;
  if (g.quarter !== undefined) return 15;
  if (g.hoursHalf !== undefined) {
    const hours = n(g.hoursHalf);
    return hours === null ? 0 : hours * 60 + 30;
  }
  if (g.hours !== undefined) {
    const hours = n(g.hours);
    const minutes = g.hoursMinutes === undefined ? 0 : n(g.hoursMinutes);
    return hours === null || minutes === null ? 0 : hours * 60 + minutes;
  }
  return n(g.minutes) ?? 0;
}

/** Finds and cuts a lead-time phrase anywhere in the text; 0 minutes when there is none. */
export function takeZhLeadTime(text: string): { text: string; leadMin: number } {
  if (!text.includes("提前")) return { text, leadMin: 0 };
  const m = leadTime.exec(text);
  if (m === null) return { text, leadMin: 0 };
  const minutes = normalizeLeadMin(leadMinutesOf(m.groups ?? {}));
  if (minutes === 0) return { text, leadMin: 0 };
  return { text: cutAt(text, m.index, m[0].length), leadMin: minutes };
}

export function takeLead(s: ZhState): ZhState {
  if (s.parts.time === null || s.parts.relativeMs !== null) return s;
  const lead = takeZhLeadTime(s.text);
  if (lead.leadMin === 0) return s;
  s.text = lead.text;
  s.leadMin = lead.leadMin;
  return s;
}
