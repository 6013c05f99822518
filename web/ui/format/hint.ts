// The chip under the composer's line: how the line will be understood, before it is sent.

import { normalizeDurationMin, normalizePlace } from "../../core/model";
import { resolveFireTime } from "../../core/ops/fireTime";
import type { ParseResult } from "../../core/parse/types";
import { textTable } from "../../locale";
import { leadLabel, withRangeEnd } from "./rows";
import { describeRule } from "./rules";
import { formatDetailDate, formatDetailWhen, formatTime, formatTimeRange } from "./time";

export const hintTexts = textTable({
  zh: {
    note: "记录 · 不提醒",
    expired: (when: string) => `${when} · 时间已过去`,
    recurring: (rule: string, time: string, when: string) => `${rule} ${time} · 下一次 ${when}`,
    dateOnly: (day: string) => `${day} · 不设时刻`,
  },
  en: {
    note: "Note · no reminder",
    expired: (when: string) => `${when} · time has passed`,
    recurring: (rule: string, time: string, when: string) => `${rule} ${time} · next ${when}`,
    dateOnly: (day: string) => `${day} · No time`,
  },
});

export type HintKind = "empty" | "note" | "time" | "expired";

export interface HintChip {
  kind: HintKind;
  text: string;
  /** A date-only reminder takes no lead time. */
  dateOnly: boolean;
}

export function hintChipBase(parse: ParseResult, now: number): HintChip {
  const t = hintTexts();
  if (parse.title.trim() === "" && parse.fireAt === null && parse.recurrence === null) return { kind: "empty", text: "", dateOnly: false };
  const fire = resolveFireTime(parse, now);
  if (fire.isNote) return { kind: "note", text: t.note, dateOnly: false };
  if (fire.dateOnly) {
    const day = formatDetailDate(fire.fireAt, now);
    return fire.expired ? { kind: "expired", text: t.expired(day), dateOnly: true } : { kind: "time", text: t.dateOnly(day), dateOnly: true };
  }
  const duration = normalizeDurationMin(parse.durationMin);
  const range = duration === null ? null : formatTimeRange(fire.fireAt, duration);
  const when = withRangeEnd(formatDetailWhen(fire.fireAt, now), fire.fireAt, range);
  if (fire.expired) return { kind: "expired", text: t.expired(when), dateOnly: false };
  if (parse.recurrence === null) return { kind: "time", text: when, dateOnly: false };
  return { kind: "time", text: t.recurring(describeRule(parse.recurrence), range ?? formatTime(fire.fireAt), when), dateOnly: false };
}

/** The base chip with the lead time and the place after it; an expired line gets neither. */
export function hintChip(parse: ParseResult, now: number): HintChip {
  const base = hintChipBase(parse, now);
  if (base.kind !== "note" && base.kind !== "time") return base;
  const extras: string[] = [];
  const lead = base.kind === "time" && !base.dateOnly ? leadLabel(parse.leadMin) : null;
  if (lead !== null) extras.push(lead);
  const place = normalizePlace(parse.place);
  if (place !== null) extras.push(place);
  return extras.length === 0 ? base : { ...base, text: [base.text, ...extras].join(" · ") };
}
