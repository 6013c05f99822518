// What the composer shows about a split line: the chip ("2 reminders · Tomorrow 3:00 PM /
// 5:00 PM"), its accessible label, and the tooltip card listing every reminder.

import type { SplitPart } from "../../core/parse/split";
import { splitTexts } from "./split-text";
import { formatDayLabel, formatTime } from "./time";

export interface SplitSummary {
  title: string;
  items: string;
  why: string;
}

interface When {
  day: string;
  time: string | null;
}

function whenOf(part: SplitPart, nowMs: number): When | null {
  const fireAt = part.parse.fireAt;
  if (fireAt === null) return null;
  const ms = fireAt.getTime();
  return { day: formatDayLabel(ms, nowMs), time: part.parse.dateOnly ? null : formatTime(ms) };
}

function allEqual<T>(values: T[]): boolean {
  return values.every((v) => v === values[0]);
}

/** When the parts fall, told as briefly as their shared day or shared time allows. */
export function whenSummary(parts: readonly SplitPart[], nowMs: number): string {
  const whens = parts.map((p) => whenOf(p, nowMs)).filter((w): w is When => w !== null);
  const days = whens.map((w) => w.day);
  const times = whens.map((w) => w.time);
  if (allEqual(times)) {
    const time = times[0] ?? null;
    return days.join(" / ") + (time === null ? "" : ` ${time}`);
  }
  if (allEqual(days)) {
    return `${days[0] ?? ""} ${times.filter((t): t is string => t !== null).join(" / ")}`;
  }
  return whens.map((w) => (w.time === null ? w.day : `${w.day} ${w.time}`)).join(" / ");
}

export function splitChipText(parts: readonly SplitPart[], nowMs: number): string {
  return splitTexts().chip(parts.length, whenSummary(parts, nowMs));
}

export function splitA11yText(n: number): string {
  return splitTexts().a11y(n);
}

export function buildSplitSummary(parts: readonly SplitPart[], nowMs: number): SplitSummary {
  const t = splitTexts();
  const items = parts.map((p) => {
    const when = whenOf(p, nowMs);
    const words = when === null ? [p.parse.title] : [when.day, when.time ?? "", p.parse.title];
    return words.filter((w) => w !== "").join(" ").trim();
  });
  return { title: t.title(parts.length), items: items.join(t.sep), why: t.why };
}
