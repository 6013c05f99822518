// Repeat rules (每天, 每周一三五, 工作日, 隔天, 每月15号...). The first form that yields a rule
// wins and its phrase is cut; a line has at most one rule and no rule carries a date.

import type { SimpleRecurrenceRule } from "../../rules/types";
import { EVERY, NUM, WEEK, WEEKDAY_CHAR, charClass, workdayExclusions, zhWeekdayDigits } from "./constants";
import { parseZhNumber } from "./number";
import type { ZhState } from "./state";
import { cutMatch } from "./text";

type RuleOf = (m: RegExpExecArray) => SimpleRecurrenceRule | null;

function weekday(ch: string | undefined): number {
  return zhWeekdayDigits[ch ?? ""] ?? 0;
}

/** Monday..Friday, or wrapping past Sunday: 周五到周一 is Friday to Monday. */
function dayRange(from: number, to: number): number[] {
  const days: number[] = [];
  for (let d = from; ; d = (d % 7) + 1) {
    days.push(d);
    if (d === to) break;
  }
  return days.sort((a, b) => a - b);
}

function everyNDays(n: number | null): SimpleRecurrenceRule | null {
  return n !== null && n >= 2 && Number.isSafeInteger(n) ? { freq: "everyNDays", n } : null;
}

/** `needs`: one of these is in every phrase the pattern reads, so a text without any is skipped. */
const repeatForms: readonly { pattern: RegExp; rule: RuleOf; needs: readonly string[] }[] = [
  // R1: 周一到周五, 每周五至周一
  {
    pattern: new RegExp(`(?:${EVERY})?${WEEK}(${WEEKDAY_CHAR})(?:到|至)${WEEK}?(${WEEKDAY_CHAR})(?:每天|每日)?`, "u"),
    needs: ["到", "至"],
    rule: (m) => {
      const from = weekday(m[1]);
      const to = weekday(m[2]);
      return from === to ? null : { freq: "weekly", weekdays: dayRange(from, to) };
    },
  },
  // R2: 每周一三五, 每周二和周四
  {
    pattern: new RegExp(`${EVERY}${WEEK}${WEEKDAY_CHAR}(?:[、,，和及]*${WEEK}?${WEEKDAY_CHAR})*`, "u"),
    needs: ["每"],
    rule: (m) => {
      const days = new Set<number>();
      for (const ch of m[0]) if (zhWeekdayDigits[ch] !== undefined) days.add(weekday(ch));
      return { freq: "weekly", weekdays: [...days].sort((a, b) => a - b) };
    },
  },
  // R3: 每周末
  { pattern: new RegExp(`${EVERY}${WEEK}末`, "u"), rule: () => ({ freq: "weekly", weekdays: [6, 7] }), needs: ["每"] },
  // R4: 工作日, 每个上班日 — but not 工作日报, 工作日志
  {
    pattern: new RegExp(`(?:${EVERY})?(?:工作日|上班日)(?:每天|每日)?(?!${charClass(workdayExclusions)})`, "u"),
    needs: ["班日", "作日"],
    rule: () => ({ freq: "workday" }),
  },
  // R5: 每天, 每日
  { pattern: /每天|每日/u, rule: () => ({ freq: "daily" }), needs: ["每"] },
  // R6: 每3天 (每1天 is no rule)
  { pattern: new RegExp(`每(${NUM})天`, "u"), rule: (m) => everyNDays(parseZhNumber(m[1] ?? "")), needs: ["每"] },
  // R7: 每周, 每两周, 每个星期 — not 每周一 or 每周末
  {
    pattern: new RegExp(`${EVERY}(${NUM})?个?${WEEK}(?![一二三四五六日天末])`, "u"),
    needs: ["每"],
    rule: (m) => {
      const k = m[1] === undefined ? 1 : parseZhNumber(m[1]);
      return k === null || k < 1 ? null : everyNDays(7 * k);
    },
  },
  // R8: 隔天, 每隔2天
  {
    pattern: new RegExp(`每?隔(${NUM})?天`, "u"),
    needs: ["隔"],
    rule: (m) => {
      const k = m[1] === undefined ? 1 : parseZhNumber(m[1]);
      return k === null || k < 1 ? null : everyNDays(k + 1);
    },
  },
  // R9: 每月15号, 每个月1日
  {
    pattern: new RegExp(`${EVERY}月(${NUM})(?:号|日)`, "u"),
    needs: ["每"],
    rule: (m) => {
      const day = parseZhNumber(m[1] ?? "");
      return day !== null && day >= 1 && day <= 31 ? { freq: "monthlyDay", day } : null;
    },
  },
];

export function takeRepeat(s: ZhState): ZhState {
  for (const form of repeatForms) {
    if (!form.needs.some((word) => s.text.includes(word))) continue;
    const cut = cutMatch(s.text, form.pattern);
    if (cut === null) continue;
    const rule = form.rule(cut.match);
    if (rule === null) continue;
    s.text = cut.rest;
    s.parts.recurrence = rule;
    return s;
  }
  return s;
}
