// Points in time as the short texts every screen shows. Days are local calendar days: the
// distance between two days is taken from their local starts and rounded, so a 23- or 25-hour
// daylight-saving day still counts as one day.

import { daysBetween, isoDayText } from "../../core/days";
import { normalizeLeadMin } from "../../core/model";
import { is24HourClock, prefersMonthFirst, textTable } from "../../locale";

export const enShortWeekdays: readonly string[] = ["Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"];
export const enShortMonths: readonly string[] = [
  "Jan",
  "Feb",
  "Mar",
  "Apr",
  "May",
  "Jun",
  "Jul",
  "Aug",
  "Sep",
  "Oct",
  "Nov",
  "Dec",
];
export const zhWeekdays: readonly string[] = ["周日", "周一", "周二", "周三", "周四", "周五", "周六"];

const minuteMs = 60_000;

function two(n: number): string {
  return String(n).padStart(2, "0");
}

function enMonth(d: Date): string {
  return enShortMonths[d.getMonth()] ?? "";
}

// English dates follow the region's order: "Mar 7" where the month comes first, "7 Mar" elsewhere.
function enMonthDay(d: Date): string {
  return prefersMonthFirst() ? `${enMonth(d)} ${d.getDate()}` : `${d.getDate()} ${enMonth(d)}`;
}

export const timeTexts = textTable({
  zh: {
    today: "今天",
    tomorrow: "明天",
    yesterday: "昨天",
    weekday: (i: number) => zhWeekdays[i] ?? "",
    nowLabel: "就是现在",
    future: "还有",
    past: "已过",
    dayUnit: (_n: number) => "天",
    hourUnit: "小时",
    minuteUnit: "分钟",
    countdown: (w: string, parts: string) => `${w} ${parts}`,
    otherDay: (ms: number, t: string) => {
      const d = new Date(ms);
      return `${d.getMonth() + 1}/${d.getDate()} ${t}`;
    },
    otherDate: (ms: number) => {
      const d = new Date(ms);
      return `${d.getMonth() + 1}/${d.getDate()}`;
    },
    sectionDate: (ms: number) => {
      const d = new Date(ms);
      return `${d.getMonth() + 1}月${d.getDate()}日 ${zhWeekdays[d.getDay()] ?? ""}`;
    },
    relPrefix: (r: string) => `${r} · `,
    detailWhen: (dateText: string, t: string) => `${dateText} ${t}`,
    monthDay: (d: Date) => `${d.getMonth() + 1}月${d.getDate()}日`,
    nextDayEnd: (t: string) => `次日 ${t}`,
  },
  en: {
    today: "Today",
    tomorrow: "Tomorrow",
    yesterday: "Yesterday",
    weekday: (i: number) => enShortWeekdays[i] ?? "",
    nowLabel: "Now",
    future: "In",
    past: "Overdue by",
    dayUnit: (n: number) => (n === 1 ? "day" : "days"),
    hourUnit: "hr",
    minuteUnit: "min",
    countdown: (w: string, parts: string) => `${w === "In" ? "in" : w} ${parts}`,
    otherDay: (ms: number, t: string) => `${enMonthDay(new Date(ms))}, ${t}`,
    otherDate: (ms: number) => enMonthDay(new Date(ms)),
    sectionDate: (ms: number) => {
      const d = new Date(ms);
      const wd = enShortWeekdays[d.getDay()] ?? "";
      return prefersMonthFirst() ? `${wd}, ${enMonthDay(d)}` : `${wd} ${enMonthDay(d)}`;
    },
    relPrefix: (r: string) => `${r} · `,
    detailWhen: (dateText: string, t: string) => `${dateText}, ${t}`,
    monthDay: (d: Date) => enMonthDay(d),
    nextDayEnd: (t: string) => `${t} (+1)`,
  },
});

/** Local calendar days from the day of `now` to the day of `ms` (negative for the past). */
export function dayDifference(ms: number, now: number): number {
  return daysBetween(now, ms);
}

export function formatClock(hour: number, minute: number): string {
  if (is24HourClock()) return `${two(hour)}:${two(minute)}`;
  const h12 = hour % 12 === 0 ? 12 : hour % 12;
  return `${h12}:${two(minute)} ${hour < 12 ? "AM" : "PM"}`;
}

export function formatTime(ms: number): string {
  const d = new Date(ms);
  return formatClock(d.getHours(), d.getMinutes());
}

export function addMinutes(ms: number, minutes: number): number {
  return ms + minutes * minuteMs;
}

function meridiem(text: string): string | null {
  if (text.endsWith(" AM")) return " AM";
  if (text.endsWith(" PM")) return " PM";
  return null;
}

export function formatTimeRange(startMs: number, durationMin: number): string {
  const endMs = addMinutes(startMs, durationMin);
  const start = formatTime(startMs);
  const end = formatTime(endMs);
  if (dayKey(endMs) !== dayKey(startMs)) return `${start}–${timeTexts().nextDayEnd(end)}`;
  const half = meridiem(start);
  if (half !== null && half === meridiem(end)) return `${start.slice(0, -half.length)}–${end}`;
  return `${start}–${end}`;
}

export function formatDayWithTime(ms: number, now: number, timeText: string): string {
  const t = timeTexts();
  switch (dayDifference(ms, now)) {
    case 0:
      return timeText;
    case 1:
      return `${t.tomorrow} ${timeText}`;
    case -1:
      return `${t.yesterday} ${timeText}`;
    default:
      return t.otherDay(ms, timeText);
  }
}

export function formatDayTime(ms: number, now: number): string {
  return formatDayWithTime(ms, now, formatTime(ms));
}

export function formatDayLabel(ms: number, now: number): string {
  const t = timeTexts();
  switch (dayDifference(ms, now)) {
    case 0:
      return t.today;
    case 1:
      return t.tomorrow;
    case -1:
      return t.yesterday;
    default:
      return t.otherDate(ms);
  }
}

export function formatSectionDate(ms: number): string {
  return timeTexts().sectionDate(ms);
}

function relativePrefix(ms: number, now: number): string {
  const t = timeTexts();
  switch (dayDifference(ms, now)) {
    case 0:
      return t.relPrefix(t.today);
    case 1:
      return t.relPrefix(t.tomorrow);
    case -1:
      return t.relPrefix(t.yesterday);
    default:
      return "";
  }
}

export function formatDetailWhen(ms: number, now: number): string {
  return relativePrefix(ms, now) + timeTexts().detailWhen(formatSectionDate(ms), formatTime(ms));
}

export function formatDetailDate(ms: number, now: number): string {
  return relativePrefix(ms, now) + formatSectionDate(ms);
}

/** 0 = Sunday. */
export function formatWeekday(dayIndex: number): string {
  return timeTexts().weekday(dayIndex);
}

export function formatMonthDay(ms: number): string {
  return timeTexts().monthDay(new Date(ms));
}

/** Whole clock minutes from b to a: two moments in the same clock minute are 0 apart. */
export function minutesBetween(a: number, b: number): number {
  return Math.floor(a / minuteMs) - Math.floor(b / minuteMs);
}

export interface DurationPart {
  value: number;
  unit: string;
}

export function splitDuration(minutes: number): DurationPart[] {
  const t = timeTexts();
  const total = Math.abs(minutes);
  const days = Math.floor(total / 1440);
  const hours = Math.floor((total % 1440) / 60);
  const mins = total % 60;
  const parts: DurationPart[] = [];
  if (days > 0) parts.push({ value: days, unit: t.dayUnit(days) });
  if (hours > 0) parts.push({ value: hours, unit: t.hourUnit });
  if (mins > 0) parts.push({ value: mins, unit: t.minuteUnit });
  return parts;
}

export function countdownWord(minutes: number): string {
  const t = timeTexts();
  if (minutes === 0) return t.nowLabel;
  return minutes > 0 ? t.future : t.past;
}

export function formatCountdown(minutes: number): string {
  const t = timeTexts();
  if (minutes === 0) return t.nowLabel;
  const parts = splitDuration(minutes).map((p) => `${p.value} ${p.unit}`);
  return t.countdown(countdownWord(minutes), parts.join(" "));
}

export function dayKey(ms: number): string {
  return isoDayText(ms);
}

export function parseLeadInput(text: string): number | null {
  const trimmed = text.trim();
  if (!/^[0-9]+$/.test(trimmed)) return null;
  const lead = normalizeLeadMin(Number(trimmed));
  return lead > 0 ? lead : null;
}
