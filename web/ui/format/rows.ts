// The texts of a task row and of the detail view for one occurrence with its task: the time
// on the row, the status chip, the detail view's when-block, lead-time and range labels.

import {
  isActiveState,
  leadPresets,
  normalizeDurationMin,
  normalizeLeadMin,
  type Occurrence,
  type Task,
} from "../../core/model";
import { effectiveAlertAt } from "../../reminders/alerts";
import { textTable } from "../../locale";
import {
  countdownWord,
  dayDifference,
  dayKey,
  formatCountdown,
  formatDayLabel,
  formatDayTime,
  formatSectionDate,
  formatTime,
  formatTimeRange,
  formatWeekday,
  minutesBetween,
  splitDuration,
} from "./time";

import type { SectionKey, TaskItem } from "../../core/views";

export type { SectionKey, TaskItem };

export interface StatusChip {
  text: string;
  tone: "done" | "plain" | "ringing" | "overdue";
}

export interface WhenInfo {
  label: string;
  time: string;
  accent: boolean;
  countdown: string;
  sub: string | null;
}

export interface RowStatus {
  chip: StatusChip;
  when: WhenInfo | null;
}

export interface LeadChoice {
  value: number;
  label: string;
}

export const rowTexts = textTable({
  zh: {
    today: "今天",
    tomorrow: (w: string) => `明天 ${w}`,
    yesterday: (w: string) => `昨天 ${w}`,
    doneAt: (d: string, t: string) => `${d} ${t} 完成`,
    noted: "记录 · 没有提醒时间",
    nextPrefix: "下一次 · ",
    ringing: "正在提醒",
    overdue: "过期",
    noTimeOfDay: "不设时刻",
    rowDoneAt: (t: string) => `${t} 完成`,
    ringAt: (t: string) => `${t} 提醒`,
    leadEarly: (x: string) => `提前 ${x}`,
    onTime: "准时",
    minutes: (n: number) => `${n} 分钟`,
    minutesShort: (n: number) => `${n} 分`,
    hours: (n: number) => `${n} 小时`,
  },
  en: {
    today: "Today",
    tomorrow: (w: string) => `Tomorrow, ${w}`,
    yesterday: (w: string) => `Yesterday, ${w}`,
    doneAt: (d: string, t: string) => `Done · ${d} ${t}`,
    noted: "Note · No reminder time",
    nextPrefix: "Next · ",
    ringing: "Due now",
    overdue: "Overdue",
    noTimeOfDay: "No time",
    rowDoneAt: (t: string) => `Done ${t}`,
    ringAt: (t: string) => `Reminds ${t}`,
    leadEarly: (x: string) => `${x} early`,
    onTime: "On time",
    minutes: (n: number) => `${n} min`,
    minutesShort: (n: number) => `${n} min`,
    hours: (n: number) => (n === 1 ? "1 hr" : `${n} hr`),
  },
});

function weekdayOf(ms: number): string {
  return formatWeekday(new Date(ms).getDay());
}

export function dayWord(ms: number, now: number): string {
  const t = rowTexts();
  switch (dayDifference(ms, now)) {
    case 0:
      return t.today;
    case 1:
      return t.tomorrow(weekdayOf(ms));
    case -1:
      return t.yesterday(weekdayOf(ms));
    default:
      return formatSectionDate(ms);
  }
}

function isActive(item: TaskItem): boolean {
  return isActiveState(item.occ.state);
}

export function isRinging(item: TaskItem, now: number): boolean {
  return isActive(item) && !item.occ.dateOnly && effectiveAlertAt(item.task, item.occ, now) <= now;
}

export function formatMinutes(min: number, short: boolean): string {
  const t = rowTexts();
  if (min >= 60 && min % 60 === 0) return t.hours(min / 60);
  return short ? t.minutesShort(min) : t.minutes(min);
}

export function leadLabel(leadMin: unknown): string | null {
  const n = normalizeLeadMin(leadMin);
  return n === 0 ? null : rowTexts().leadEarly(formatMinutes(n, false));
}

export function leadChoices(): LeadChoice[] {
  return leadPresets.map((value) => ({
    value,
    label: value === 0 ? rowTexts().onTime : formatMinutes(value, true),
  }));
}

export function earlyAlertNote(item: TaskItem, now: number): string | null {
  if (!isActive(item) || item.occ.dateOnly) return null;
  const r = effectiveAlertAt(item.task, item.occ, now);
  if (r === item.occ.alertAt) return null;
  return rowTexts().ringAt(dayKey(r) === dayKey(item.occ.alertAt) ? formatTime(r) : formatDayTime(r, now));
}

/** Always from the planned time: a snoozed reminder still happens when it was planned. */
export function durationRange(item: TaskItem): string | null {
  const duration = normalizeDurationMin(item.task.durationMin);
  if (duration === null || item.occ.dateOnly || item.occ.state === "noted") return null;
  return formatTimeRange(item.occ.plannedAt, duration);
}

export function rangeIfOnTime(item: TaskItem): string | null {
  return item.occ.alertAt === item.occ.plannedAt ? durationRange(item) : null;
}

export function rangeIfMoved(item: TaskItem): string | null {
  return item.occ.alertAt !== item.occ.plannedAt ? durationRange(item) : null;
}

export function withRangeEnd(text: string, ms: number, range: string | null): string {
  if (range === null) return text;
  const time = formatTime(ms);
  return text.endsWith(time) ? text.slice(0, text.length - time.length) + range : text;
}

export function rowTimeText(sectionKey: SectionKey, item: TaskItem, now: number): string {
  const { occ } = item;
  if (occ.dateOnly && sectionKey !== "done" && sectionKey !== "notes") return formatDayLabel(occ.alertAt, now);
  switch (sectionKey) {
    case "today":
    case "tomorrow":
      return rangeIfOnTime(item) ?? formatTime(occ.alertAt);
    case "later":
    case "overdue":
      return withRangeEnd(formatDayTime(occ.alertAt, now), occ.alertAt, rangeIfOnTime(item));
    case "notes":
      return "";
    case "done":
      return rowTexts().rowDoneAt(formatTime(occ.completedAt ?? occ.alertAt));
  }
}

export function isOpenOccurrence(item: TaskItem): boolean {
  const s = item.occ.state;
  return s === "scheduled" || s === "snoozed" || s === "missed";
}

/** The largest part of a distance after its direction word: "In 2 hr", "已过 5 分钟". */
function largestPartText(minutes: number): string {
  const first = splitDuration(minutes)[0];
  if (first === undefined) return countdownWord(0);
  return `${countdownWord(minutes)} ${first.value} ${first.unit}`;
}

function dateOnlyStatus(item: TaskItem, now: number): RowStatus {
  const t = rowTexts();
  const { occ } = item;
  const missed = occ.state === "missed";
  const when: WhenInfo = {
    label: formatSectionDate(occ.alertAt),
    time: formatDayLabel(occ.alertAt, now),
    accent: missed,
    countdown: t.noTimeOfDay,
    sub: null,
  };
  if (missed) return { chip: { text: t.overdue, tone: "overdue" }, when };
  const d = dayDifference(occ.alertAt, now);
  const text = d <= 0 ? t.today : largestPartText(d * 1440);
  return { chip: { text, tone: "plain" }, when };
}

export function statusOf(item: TaskItem, now: number): RowStatus {
  const t = rowTexts();
  const { task, occ } = item;
  if (occ.state === "completed") {
    const c = occ.completedAt ?? occ.alertAt;
    return { chip: { text: t.doneAt(dayWord(c, now), formatTime(c)), tone: "done" }, when: null };
  }
  if (occ.state === "noted") return { chip: { text: t.noted, tone: "plain" }, when: null };
  if (occ.dateOnly) return dateOnlyStatus(item, now);

  const r = effectiveAlertAt(task, occ, now);
  const m = minutesBetween(isActive(item) && r > now ? r : occ.alertAt, now);
  const missed = occ.state === "missed";
  const ringing = isRinging(item, now);
  const prefix = task.recurrence !== null && !missed ? t.nextPrefix : "";
  const when: WhenInfo = {
    label: prefix + dayWord(occ.alertAt, now),
    time: rangeIfOnTime(item) ?? formatTime(occ.alertAt),
    accent: ringing || missed,
    countdown: formatCountdown(m),
    sub: earlyAlertNote(item, now),
  };
  if (ringing) return { chip: { text: t.ringing, tone: "ringing" }, when };
  if (missed) return { chip: { text: t.overdue, tone: "overdue" }, when };
  return { chip: { text: largestPartText(m), tone: "plain" }, when };
}
