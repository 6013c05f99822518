// The short text that rows, the detail view, the editor and the composer's preview show for a
// repeat rule. The two languages put the phrases of a custom rule in different orders, so
// each column builds its own head; the rest of the sentence is made from shared pieces.

import type { CustomRecurrenceRule, CustomRuleUnit, RecurrenceRule } from "../../core/rules/types";
import { textTable } from "../../locale";
import { enShortMonths } from "./time";

/** By ISO weekday number: index 0 is unused, 1 = Monday … 7 = Sunday. */
const enIsoWeekdays: readonly string[] = ["", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"];
const zhIsoWeekdays: readonly string[] = ["", "一", "二", "三", "四", "五", "六", "日"];

export function ordinal(n: number): string {
  const lastTwo = Math.abs(n) % 100;
  if (lastTwo >= 11 && lastTwo <= 13) return `${n}th`;
  switch (Math.abs(n) % 10) {
    case 1:
      return `${n}st`;
    case 2:
      return `${n}nd`;
    case 3:
      return `${n}rd`;
    default:
      return `${n}th`;
  }
}

const zhUnitWords: Record<CustomRuleUnit, [every: string, unit: string]> = {
  day: ["每天", "天"],
  week: ["每周", "周"],
  month: ["每月", "个月"],
  year: ["每年", "年"],
};

const enUnitWords: Record<CustomRuleUnit, [every: string, unit: string]> = {
  day: ["Daily", "days"],
  week: ["Weekly", "weeks"],
  month: ["Monthly", "months"],
  year: ["Yearly", "years"],
};

function sameDays(sorted: readonly number[], wanted: readonly number[]): boolean {
  return sorted.length === wanted.length && sorted.every((d, i) => d === wanted[i]);
}

interface HeadInput {
  every: string;
  months: string;
  interval: number;
  hasRest: boolean;
  unit: CustomRuleUnit;
}

export const repeatTexts = textTable({
  zh: {
    daily: "每天",
    weekly: (days: readonly number[]) => `每周${days.map((d) => zhIsoWeekdays[d] ?? "").join("、")}`,
    workday: "每个工作日",
    everyNDays: (n: number) => `每${n}天`,
    monthlyDay: (d: number) => `每月${d}号`,
    every: (unit: CustomRuleUnit, interval: number) => {
      const [every, word] = zhUnitWords[unit];
      return interval === 1 ? every : `每${interval}${word}`;
    },
    wd: (day: number) => `周${zhIsoWeekdays[day] ?? ""}`,
    nth: (n: number, wd: string) => (n === -1 ? `最后一个${wd}` : n < -1 ? `倒数第${-n}个${wd}` : `第${n}个${wd}`),
    monthDay: (d: number) => (d === -1 ? "最后一天" : d < -1 ? `倒数第${-d}天` : `${d}号`),
    month: (m: number) => `${m}月`,
    pos: (p: number) => (p === -1 ? "最后一个" : p < -1 ? `倒数第${-p}个` : `第${p}个`),
    join: "、",
    head: (h: HeadInput) => {
      if (h.unit === "week" && h.interval === 1 && h.hasRest) return "每";
      const linked = h.hasRest && (h.interval > 1 || h.months !== "");
      return `${h.every}${h.months}${linked ? "的" : ""}`;
    },
    rest: (rest: string) => rest,
    until: (ms: number) => {
      const d = new Date(ms);
      return `，到${d.getFullYear()}年${d.getMonth() + 1}月${d.getDate()}日`;
    },
    count: (n: number) => `，共${n}次`,
  },
  en: {
    daily: "Daily",
    weekly: (days: readonly number[]) => {
      const sorted = [...days].sort((a, b) => a - b);
      if (sameDays(sorted, [1, 2, 3, 4, 5])) return "Weekdays";
      if (sameDays(sorted, [6, 7])) return "Weekends";
      if (sameDays(sorted, [1, 2, 3, 4, 5, 6, 7])) return "Daily";
      return `Every ${sorted.map((d) => enIsoWeekdays[d] ?? "").join(", ")}`;
    },
    workday: "Workdays (CN holidays)",
    everyNDays: (n: number) => (n === 7 ? "Weekly" : n % 7 === 0 ? `Every ${n / 7} weeks` : `Every ${n} days`),
    monthlyDay: (d: number) => `Monthly on the ${ordinal(d)}`,
    every: (unit: CustomRuleUnit, interval: number) => {
      const [every, word] = enUnitWords[unit];
      return interval === 1 ? every : `Every ${interval} ${word}`;
    },
    wd: (day: number) => enIsoWeekdays[day] ?? "",
    nth: (n: number, wd: string) =>
      n === -1 ? `the last ${wd}` : n < -1 ? `the ${ordinal(-n)} to last ${wd}` : `the ${ordinal(n)} ${wd}`,
    monthDay: (d: number) => (d === -1 ? "the last day" : d < -1 ? `the ${ordinal(-d)} to last day` : `the ${ordinal(d)}`),
    month: (m: number) => enShortMonths[m - 1] ?? "",
    pos: (p: number) => (p === -1 ? "last" : p < -1 ? `${ordinal(-p)} to last` : ordinal(p)),
    join: ", ",
    head: (h: HeadInput) => (h.months === "" ? h.every : `${h.every} in ${h.months}`),
    rest: (rest: string) => ` on ${rest}`,
    // The medium US form whatever the region: the rule text is one fixed phrase.
    until: (ms: number) => {
      const d = new Date(ms);
      return `, until ${enShortMonths[d.getMonth()] ?? ""} ${d.getDate()}, ${d.getFullYear()}`;
    },
    count: (n: number) => `, ${n} times`,
  },
});

export function describeRule(rule: RecurrenceRule): string {
  const t = repeatTexts();
  switch (rule.freq) {
    case "daily":
      return t.daily;
    case "weekly":
      return t.weekly(rule.weekdays);
    case "workday":
      return t.workday;
    case "everyNDays":
      return t.everyNDays(rule.n);
    case "monthlyDay":
      return t.monthlyDay(rule.day);
    case "custom":
      return describeCustomRule(rule);
  }
}

export function describeCustomRule(rule: CustomRecurrenceRule): string {
  const t = repeatTexts();
  const months = (rule.months ?? []).map((m) => t.month(m)).join(t.join);

  const restParts: string[] = [];
  const monthDays = rule.monthDays ?? [];
  if (monthDays.length > 0) restParts.push(monthDays.map((d) => t.monthDay(d)).join(t.join));
  const weekdays = rule.weekdays ?? [];
  if (weekdays.length > 0) {
    const text = weekdays.map((w) => (w.nth === 0 ? t.wd(w.day) : t.nth(w.nth, t.wd(w.day)))).join(t.join);
    const positions = rule.setPositions ?? [];
    if (positions.length > 0 && weekdays.every((w) => w.nth === 0)) {
      restParts.push(`${positions.map((p) => t.pos(p)).join(t.join)} (${text})`);
    } else {
      restParts.push(text);
    }
  }
  const rest = restParts.join(t.join);

  let text = t.head({
    every: t.every(rule.unit, rule.interval),
    months,
    interval: rule.interval,
    hasRest: rest !== "",
    unit: rule.unit,
  });
  if (rest !== "") text += t.rest(rest);
  if (rule.end !== undefined) {
    if ("until" in rule.end) text += t.until(rule.end.until);
    else if ("count" in rule.end) text += t.count(rule.end.count);
  }
  return text;
}
