// Repeat rules: "mon-fri", "every weekday", "weekends", "every mon and thu", "daily",
// "every morning", "every 3 days", "biweekly", "every month on the 5th", "every 15th".
// The first form that yields a rule wins and its phrase is cut.

import type { SimpleRecurrenceRule } from "../../rules/types";
import { weekdayOfName } from "./constants";
import {
  D12, ORD, QTY, WD_LIST, WD_PLURAL_LIST, WD_TOKEN, WE, WS,
  cut, findFirst, parseEnNumber, lazyPattern, standsApart, tail,
} from "./patterns";
import { mentions, wordTest, type EnState, type WordTest } from "./state";

const weekdayNamePattern = lazyPattern(`(?<![\\p{L}\\p{N}'’])(?:monday|tuesday|wednesday|thursday|friday|saturday|sunday|mon|tues|tue|weds|wed|thurs|thur|thu|fri|sat|sun)(?=s?(?:\\.(?!\\p{L}))?${WE})`);

/** Every weekday named in the text, each once, ascending. */
export function weekdaysIn(text: string): number[] {
  const days = new Set<number>();
  // An exec loop rather than matchAll, which copies the pattern on every call. The pattern
  // never matches an empty string, so each match moves the search on.
  weekdayNamePattern().lastIndex = 0;
  for (let m = weekdayNamePattern().exec(text); m !== null; m = weekdayNamePattern().exec(text)) {
    const day = weekdayOfName(m[0]);
    if (day !== null) days.add(day);
  }
  return [...days].sort((a, b) => a - b);
}

const rangeRule = lazyPattern(`(?:${WS}every\\s+)?(?:${WS}from\\s+)?(${WD_TOKEN})\\s*(?:-|–|${WS}to${WE}|${WS}through${WE}|${WS}thru${WE})\\s*(${WD_TOKEN})`);
const workdayRule = lazyPattern(`${WS}(?:(?:every|each|on)\\s+)?(?:weekday|workday|business\\s+day|working\\s+day)s?${WE}`);
const weekendRule = lazyPattern(`${WS}(?:(?:every|each)\\s+weekend|(?:on\\s+)?weekends)${WE}`);
const everyListRule = lazyPattern(`${WS}(?:every|each)\\s+(${WD_LIST})`);
const pluralListRule = lazyPattern(`(?:${WS}on\\s+)?(${WD_PLURAL_LIST})`);
const everyDayRule = lazyPattern(`${WS}(?:every\\s*day|each\\s+day)${WE}`);
const dailyWord = lazyPattern(`${WS}daily${WE}`);
const everyPeriodRule = lazyPattern(`${WS}(?:every|each)(?=\\s+(?:morning|afternoon|evening|night)${WE})`);
const everyNDaysRule = lazyPattern(`${WS}every\\s+(other${WE}|${QTY})\\s+days?${WE}`);
const everyWeeksRule = lazyPattern(`${WS}every\\s+(?:(other${WE}|${QTY})\\s+)?(weeks?|fortnights?)${WE}`);
const weeklyWord = lazyPattern(`${WS}(weekly|fortnightly|bi-?weekly)${WE}`);
const weekdayListAnywhere = lazyPattern(`(?:${WS}on\\s+)?(${WD_LIST})`);
const monthlyWithDay = lazyPattern(`${WS}(?:every\\s+month|each\\s+month|monthly)\\s+(?:on\\s+)?(?:the\\s+)?(${D12})${ORD}?${WE}`);
const dayOfEveryMonth = lazyPattern(`(?:${WS}(?:every|on)\\s+)?(?:${WS}the\\s+)?(${D12})${ORD}?\\s+of\\s+(?:every|each|the)\\s+month${WE}`);
const everyOrdinal = lazyPattern(
  `${WS}(?:every|each)\\s+(?:the\\s+)?(${D12})${ORD}${WE}` +
    `(?!\\s+(?:of|days?|weeks?|months?|hours?|minutes?|times?|workdays?|weekdays?)${WE})(?!\\s+${WD_TOKEN})`,
);
const everyMonthRule = lazyPattern(`${WS}(?:every|each)\\s+month${WE}`);
const monthlyWord = lazyPattern(`${WS}monthly${WE}`);
const monthDayAnywhere = lazyPattern(`(?:${WS}on\\s+)?(?:${WS}the\\s+(${D12})${ORD}?|(${D12})${ORD})${WE}`);

const afterOf = /(?<![\p{L}\p{N}])of\s*$/iu;
// "by the end of the business day" is a time of day, not a repeat on working days.
const afterEndOf = /(?<![\p{L}\p{N}])end\s+of\s+(?:the\s+)?$/iu;

type RuleStep = (s: EnState) => SimpleRecurrenceRule | null;

function wholeCount(word: string): number | null {
  const n = word.toLowerCase() === "other" ? 2 : parseEnNumber(word);
  return n !== null && Number.isInteger(n) && n >= 1 ? n : null;
}

function dayOfMonth(digits: string | undefined): number | null {
  const n = Number(digits);
  return Number.isInteger(n) && n >= 1 && n <= 31 ? n : null;
}

function weeklyDays(days: number[]): SimpleRecurrenceRule | null {
  return days.length > 0 ? { freq: "weekly", weekdays: days } : null;
}

const weekdayRange: RuleStep = (s) => {
  let days: number[] = [];
  const m = findFirst(s.text, rangeRule(), (m) => {
    const from = weekdayOfName(m[1] ?? "");
    const to = weekdayOfName(m[2] ?? "");
    if (from === null || to === null || from === to) return false;
    days = [];
    for (let d = from; ; d = (d % 7) + 1) {
      days.push(d);
      if (d === to) break;
    }
    days.sort((a, b) => a - b);
    return true;
  });
  if (m === null) return null;
  s.text = cut(s.text, m);
  return weeklyDays(days);
};

type Accept = (m: RegExpExecArray, text: string) => boolean;

function fixedRule(re: () => RegExp, rule: () => SimpleRecurrenceRule, accept?: Accept): RuleStep {
  return (s) => {
    const m = findFirst(s.text, re(), accept);
    if (m === null) return null;
    s.text = cut(s.text, m);
    return rule();
  };
}

/** "every"/"each" before a list, or a plural weekday name ("mondays"). */
const listWords: ReadonlyArray<[() => RegExp, WordTest]> = [
  [everyListRule, wordTest(["every", "each"])],
  [pluralListRule, wordTest(["days"])],
];

const weekdayList: RuleStep = (s) => {
  for (const [re, words] of listWords) {
    if (!mentions(s, words)) continue;
    const m = findFirst(s.text, re(), (m) => weekdaysIn(m[1] ?? "").length > 0);
    if (m !== null) {
      s.text = cut(s.text, m);
      return weeklyDays(weekdaysIn(m[1] ?? ""));
    }
  }
  return null;
};

const daily: RuleStep = (s) =>
  fixedRule(everyDayRule, () => ({ freq: "daily" }))(s) ?? fixedRule(dailyWord, () => ({ freq: "daily" }), standsApart)(s);

const everyPeriod: RuleStep = (s) => {
  const rule = fixedRule(everyPeriodRule, () => ({ freq: "daily" }))(s);
  if (rule !== null) s.everyPeriod = true;
  return rule;
};

const everyNDays: RuleStep = (s) => {
  const m = findFirst(s.text, everyNDaysRule(), (m) => wholeCount(m[1] ?? "") !== null);
  if (m === null) return null;
  s.text = cut(s.text, m);
  const n = wholeCount(m[1] ?? "") ?? 1;
  return n === 1 ? { freq: "daily" } : { freq: "everyNDays", n };
};

function weekCount(m: RegExpExecArray): number | null {
  const count = m[1] === undefined ? 1 : wholeCount(m[1]);
  if (count === null) return null;
  return (m[2] ?? "").toLowerCase().startsWith("fortnight") ? count * 2 : count;
}

const everyNWeeks: RuleStep = (s) => {
  let weeks: number | null;
  const every = findFirst(s.text, everyWeeksRule(), (m) => weekCount(m) !== null);
  if (every !== null) {
    weeks = weekCount(every);
    s.text = cut(s.text, every);
  } else {
    const word = findFirst(s.text, weeklyWord(), standsApart);
    if (word === null) return null;
    weeks = (word[1] ?? "").toLowerCase() === "weekly" ? 1 : 2;
    s.text = cut(s.text, word);
  }
  if (weeks === null) return null;
  if (weeks === 1) {
    const list = findFirst(s.text, weekdayListAnywhere(), (m) => weekdaysIn(m[1] ?? "").length > 0);
    if (list !== null) {
      s.text = cut(s.text, list);
      return weeklyDays(weekdaysIn(list[1] ?? ""));
    }
  }
  return { freq: "everyNDays", n: 7 * weeks };
};

function monthlyFrom(re: () => RegExp, group = 1): RuleStep {
  return (s) => {
    const m = findFirst(s.text, re(), (m) => dayOfMonth(m[group]) !== null);
    if (m === null) return null;
    s.text = cut(s.text, m);
    return { freq: "monthlyDay", day: dayOfMonth(m[group]) ?? 1 };
  };
}

const monthlyNamedDay: RuleStep = (s) => monthlyFrom(monthlyWithDay)(s) ?? monthlyFrom(dayOfEveryMonth)(s);

const monthlyAnyDay: RuleStep = (s) => {
  const notAfterOf = (m: RegExpExecArray, text: string) => !afterOf.test(tail(text, m.index));
  const m =
    findFirst(s.text, everyMonthRule(), notAfterOf) ??
    findFirst(s.text, monthlyWord(), (m, text) => notAfterOf(m, text) && standsApart(m, text));
  if (m === null) return null;
  s.text = cut(s.text, m);
  const day = findFirst(s.text, monthDayAnywhere(), (d) => dayOfMonth(d[1] ?? d[2]) !== null);
  if (day !== null) {
    s.text = cut(s.text, day);
    return { freq: "monthlyDay", day: dayOfMonth(day[1] ?? day[2]) ?? 1 };
  }
  return { freq: "monthlyDay", day: s.now.getDate() };
};

/** Each weekday name begins with one of these. */
const weekdayStems = ["mon", "tue", "wed", "thu", "fri", "sat", "sun"];
const weekdayWords = wordTest(weekdayStems);

/** A step that only runs when the line mentions one of the words its patterns need. */
function needing(words: readonly string[] | WordTest, step: RuleStep): RuleStep {
  const test = Array.isArray(words) ? wordTest(words) : (words as WordTest);
  return (s) => (mentions(s, test) ? step(s) : null);
}

const repeatSteps: readonly RuleStep[] = [
  needing(weekdayWords, needing(["-", "–", "to", "thr"], weekdayRange)),
  needing(
    ["weekday", "workday", "business", "working"],
    fixedRule(workdayRule, () => ({ freq: "weekly", weekdays: [1, 2, 3, 4, 5] }), (m, text) => !afterEndOf.test(tail(text, m.index))),
  ),
  needing(["weekend"], fixedRule(weekendRule, () => ({ freq: "weekly", weekdays: [6, 7] }))),
  needing(weekdayWords, weekdayList),
  needing(["every", "each", "daily"], daily),
  needing(["every", "each"], everyPeriod),
  needing(["every"], everyNDays),
  needing(["every", "weekly", "fortnightly"], everyNWeeks),
  needing(["month"], monthlyNamedDay),
  needing(["every", "each"], monthlyFrom(everyOrdinal)),
  needing(["month"], monthlyAnyDay),
];

/** Every word some repeat pattern needs: a line without any of them has no repeat rule. */
const anyRepeatWord = wordTest([...weekdayStems, "week", "workday", "business", "working", "every", "each", "daily", "fortnight", "month"]);

export function takeEnRepeat(s: EnState): void {
  if (!mentions(s, anyRepeatWord)) return;
  for (const step of repeatSteps) {
    const rule = step(s);
    if (rule !== null) {
      s.parts.recurrence = rule;
      return;
    }
  }
}
