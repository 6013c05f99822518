// The clock time of an English line: named times ("after lunch", "end of day"), period words
// ("this evening", "7 in the morning") and the written forms of a time, from ranges ("3-5pm")
// to a bare hour after "at". The first form that sets a time wins; period words and named
// times only supply a default when no explicit time is written.

import { prefersMonthFirst } from "../../../locale";
import { inferAmPm, rangeMinutes } from "../resolveDate";
import type { TimeOfDay } from "../types";
import { enPeriodTimes, periodWords, streetWords, type PeriodKey } from "./constants";
import { AT_PREFIX, D12, HOUR_WORD, ORD, WE, WS, alt, cut, findFirst, parseEnNumber, lazyPattern, standsApart } from "./patterns";
import { hasDigit, mentions, wordTest, type EnState, type WordTest } from "./state";

const AT = `(?:${AT_PREFIX})?`;
const AMPM = "(am|pm)(?!\\p{L})";
const HOUR = `(?:(${D12})|${WS}(${HOUR_WORD})${WE})`;
const AFTER_AT = `(?:${WS}(?:at|by|around)\\s+|@\\s*)`;
/**
 * A "." only continues a number when a digit follows it ("5.30", "2.5"); a full stop that ends
 * the line ("call mom at 5.", "dentist 3-5pm.") leaves the time whole.
 */
const NOT_DECIMAL = "(?!\\.\\p{N})";
const NOT_CONTINUED = `(?![\\p{N}:/])${NOT_DECIMAL}`;

type Meridiem = "am" | "pm" | null;

function meridiem(text: string | undefined): Meridiem {
  const m = text?.toLowerCase();
  return m === "am" || m === "pm" ? m : null;
}

export function applyEnPeriod(key: PeriodKey, hour: number): number {
  switch (key) {
    case "morning":
      return hour === 12 ? 0 : hour;
    case "afternoon":
      return hour < 12 ? hour + 12 : hour;
    case "evening":
      return hour === 12 ? 24 : hour < 12 ? hour + 12 : hour;
    case "night":
      return hour === 12 ? 24 : hour >= 6 && hour <= 11 ? hour + 12 : hour;
    case "tonight":
      return hour === 12 ? 24 : hour >= 6 && hour <= 11 ? hour + 12 : hour <= 5 ? hour + 24 : hour;
  }
}

export function toHour24(s: EnState, hour: number, minute: number, ampm: Meridiem): number {
  if (ampm === "am" && hour <= 12) return hour === 12 ? 0 : hour;
  if (ampm === "pm" && hour <= 12) return hour < 12 ? hour + 12 : hour;
  if (s.periodKey !== null && hour <= 12) return applyEnPeriod(s.periodKey, hour);
  return inferAmPm(hour, minute, s.nowForAmPm);
}

/** Sets the time of day and the rest of the text, when the time is one a day can hold. */
function setTime(s: EnState, hour: number, minute: number, rest: string): boolean {
  if (!(hour >= 0 && hour <= 29 && minute >= 0 && minute <= 59)) return false;
  s.parts.time = { hour, minute };
  s.text = rest;
  return true;
}

// --- named times and period words -------------------------------------------------------

/** `words`: one of them is in every phrase the pattern reads. */
const namedTimes: ReadonlyArray<{ re: () => RegExp; time: TimeOfDay; needs?: "at" | "atOrApart"; words: WordTest }> = [
  { re: lazyPattern(`(${AT_PREFIX})?${WS}after\\s+lunch${WE}`), time: { hour: 13, minute: 0 }, words: wordTest(["lunch"]) },
  { re: lazyPattern(`(${AT_PREFIX})?${WS}lunch\\s?time${WE}`), time: { hour: 12, minute: 0 }, needs: "atOrApart", words: wordTest(["lunch"]) },
  { re: lazyPattern(`(${AT_PREFIX})?${WS}lunch${WE}`), time: { hour: 12, minute: 0 }, needs: "at", words: wordTest(["lunch"]) },
  { re: lazyPattern(`(${AT_PREFIX})?${WS}after\\s+work${WE}`), time: { hour: 18, minute: 0 }, words: wordTest(["work"]) },
  {
    re: lazyPattern(`(${AT_PREFIX})?(?:(?:${WS}the\\s+)?${WS}end\\s+of\\s+(?:the\\s+)?(?:business\\s+)?day|${WS}eod|${WS}close\\s+of\\s+business)${WE}`),
    time: { hour: 17, minute: 0 },
    words: wordTest(["end", "eod", "close"]),
  },
  { re: lazyPattern(`(${AT_PREFIX})?${WS}first\\s+thing(?:\\s+in\\s+the\\s+morning)?${WE}`), time: { hour: 8, minute: 0 }, words: wordTest(["thing"]) },
  { re: lazyPattern(`(${AT_PREFIX})?${WS}(?:before\\s+bed(?:time)?|at\\s+bedtime)${WE}`), time: { hour: 22, minute: 0 }, words: wordTest(["bed"]) },
];

const atLike = /^(?:at|by|around|@)/iu;

/** Each named time needs one of these words. */
const namedTimeWords = wordTest(["lunch", "work", "end", "eod", "close", "thing", "bed"]);

function takeNamedTime(s: EnState): void {
  if (!mentions(s, namedTimeWords)) return;
  for (const { re, time, needs, words } of namedTimes) {
    if (!mentions(s, words)) continue;
    const m = findFirst(s.text, re(), (m, text) => {
      if (needs === undefined) return true;
      const withAt = atLike.test((m[1] ?? "").trim());
      return withAt || (needs === "atOrApart" && standsApart(m, text));
    });
    if (m !== null) {
      s.namedTime = { ...time };
      s.text = cut(s.text, m);
      return;
    }
  }
}

const periodPhrase = lazyPattern(
  `(?:(?:${WS}at\\s+)?(${D12})(?::(\\d{2}))?\\s)?(?:${WS}(in\\s+the|this|at|during\\s+the)\\s+)?${WS}(${alt(Object.keys(periodWords))})${WE}`,
);

const periodWordList = wordTest(Object.keys(periodWords));

function takePeriodWord(s: EnState): void {
  if (!mentions(s, periodWordList)) return;
  const m = findFirst(s.text, periodPhrase(), (m, text) => {
    if (m[1] !== undefined) {
      const hour = Number(m[1]);
      if (hour < 1 || hour > 12 || (m[2] !== undefined && Number(m[2]) > 59)) return false;
      return true;
    }
    return s.everyPeriod || m[3] !== undefined || standsApart(m, text);
  });
  if (m === null) return;
  s.periodKey = periodWords[(m[4] ?? "").toLowerCase()] ?? null;
  if ((m[3] ?? "").toLowerCase() === "this" && s.parts.dayOffset === null) s.parts.dayOffset = 0;
  if (m[1] !== undefined) s.hourWordPair = { hour: Number(m[1]), minute: m[2] === undefined ? 0 : Number(m[2]) };
  s.text = cut(s.text, m);
}

// --- explicit times ---------------------------------------------------------------------

const rangeForm = lazyPattern(
  `(?:${WS}(from|between)\\s+|${WS}at\\s+|@\\s*)?(?<![\\p{N}/.:])(\\d{1,2})(?::(\\d{2}))?\\s*(?:${AMPM})?\\s*` +
    `(-|–|—|~|${WS}to${WE}|${WS}till${WE}|${WS}until${WE}|${WS}and${WE})\\s*` +
    `(\\d{1,2})(?::(\\d{2}))?\\s*(?:${AMPM})?${NOT_CONTINUED}`,
);

function hourFits(hour: number, ampm: Meridiem): boolean {
  return ampm === null ? hour <= 23 : hour >= 1 && hour <= 12;
}

/** Every way of joining the two ends of a range holds one of these. */
const rangeJoins = wordTest(["-", "–", "—", "~", "to", "til", "and"]);

const isDigit = (c: number): boolean => c >= 0x30 && c <= 0x39;

/** Two runs of digits with something between them, as both ends of a range have (`/\d\D+\d/`). */
export function hasTwoNumbers(text: string): boolean {
  let i = 0;
  while (i < text.length && !isDigit(text.charCodeAt(i))) i++;
  while (i < text.length && isDigit(text.charCodeAt(i))) i++;
  for (i++; i < text.length; i++) if (isDigit(text.charCodeAt(i))) return true;
  return false;
}

/**
 * What every range holds from the last digit of its start to the first digit of its end, with
 * nothing around it: a line without it is turned down before the whole pattern is tried at
 * every position.
 */
const rangeMiddle = /\d\s*(?:am|pm)?\s*(?:-|–|—|~|to|till|until|and)\s*\d/iu;

function takeRange(s: EnState): void {
  if (!hasDigit(s) || !mentions(s, rangeJoins) || !hasTwoNumbers(s.line) || !rangeMiddle.test(s.text)) return;
  const m = findFirst(s.text, rangeForm(), (m) => {
    const lead = (m[1] ?? "").toLowerCase();
    const sep = (m[5] ?? "").toLowerCase();
    if (sep === "and" && lead !== "between") return false;
    const marked = lead !== "" || m[3] !== undefined || m[7] !== undefined || m[4] !== undefined || m[8] !== undefined;
    if (!marked) return false;
    if (!hourFits(Number(m[2]), meridiem(m[4])) || !hourFits(Number(m[6]), meridiem(m[8]))) return false;
    return Number(m[3] ?? 0) <= 59 && Number(m[7] ?? 0) <= 59;
  });
  if (m === null) return;
  const startHour = Number(m[2]);
  const startMin = Number(m[3] ?? 0);
  const startAmPm = meridiem(m[4]);
  const endHour = Number(m[6]);
  const endMin = Number(m[7] ?? 0);
  const endAmPm = meridiem(m[8]);

  let start: TimeOfDay;
  if (startAmPm === null && endAmPm !== null && startHour <= 12) {
    const e = toHour24(s, endHour, endMin, endAmPm) * 60 + endMin;
    const a = (startHour % 12) * 60 + startMin;
    const p = a + 720;
    const chosen = p < e ? p : a < e ? a : p;
    start = { hour: Math.floor(chosen / 60), minute: chosen % 60 };
  } else {
    start = { hour: toHour24(s, startHour, startMin, startAmPm), minute: startMin };
  }
  const length =
    endAmPm === null
      ? rangeMinutes(start, endHour, endMin, false)
      : rangeMinutes(start, toHour24(s, endHour, endMin, endAmPm), endMin, true);
  if (length === null) return;
  if (setTime(s, start.hour, start.minute, cut(s.text, m))) s.durationMin = length;
}

const noonWords = wordTest(["noon", "midday", "midnight"]);
const colonWords = wordTest([":", "."]);
const dotWords = wordTest(["."]);
const halfOrQuarterWords = wordTest(["half", "quarter"]);
const halfWords = wordTest(["half"]);
const hourMarkWords = wordTest(["am", "pm", "clock"]);
const ishWords = wordTest(["ish"]);
const atWords = wordTest(["at", "by", "around", "@"]);

type TimeForm = {
  re: () => RegExp;
  read: (m: RegExpExecArray, s: EnState) => TimeOfDay | null;
  /** Whether the line may hold this form: a cheap test that never refuses a line it could match. */
  may: (s: EnState) => boolean;
};

const noonOrMidnight: TimeForm = {
  re: lazyPattern(`${AT}(?:(?<![\\p{N}:./])12\\s*)?(?<!\\p{L})(noon|midday|midnight)${WE}`),
  may: (s) => mentions(s, noonWords),
  read: (m, s) => {
    if ((m[1] ?? "").toLowerCase() !== "midnight") return { hour: 12, minute: 0 };
    return { hour: s.parts.recurrence === null ? 24 : 0, minute: 0 };
  },
};

/** The hour, the ":" or ".", and two digits of minutes, as every such time has them. */
const digitsAroundMark = /\d[:.]\d\d/;

const colonTime: TimeForm = {
  re: lazyPattern(`${AT}(?<![\\p{N}:./])(\\d{1,2})(?::(\\d{2})|\\.(\\d{2})(?=\\s*(?:am|pm)(?!\\p{L})))(?!\\d)\\s*(?:${AMPM})?`),
  may: (s) => hasDigit(s) && mentions(s, colonWords) && digitsAroundMark.test(s.text),
  read: (m, s) => {
    const hour = Number(m[1]);
    const minute = Number(m[2] ?? m[3]);
    if (hour > 23 || minute > 59) return null;
    return { hour: toHour24(s, hour, minute, meridiem(m[4])), minute };
  },
};

const streetAfter = `(?!\\s+\\S+\\s+(?:${alt(streetWords)})\\.?${WE})`;
const fourDigits = /\d{4}/;
const fourDigitTime: TimeForm = {
  re: lazyPattern(
    `(?:(?:${WS}(?:at|by|around|from)\\s+|@\\s*)(\\d{2})(\\d{2})(?!\\d)(?!\\s*(?:am|pm)(?!\\p{L}))${streetAfter}` +
      `|(?<![\\p{N}:./])(\\d{2})(\\d{2})\\s*(?:hrs|hours|h)${WE})`,
  ),
  may: (s) => hasDigit(s) && fourDigits.test(s.line),
  read: (m) => {
    const hour = Number(m[1] ?? m[3]);
    const minute = Number(m[2] ?? m[4]);
    return hour <= 23 && minute <= 59 ? { hour, minute } : null;
  },
};

const dotTime: TimeForm = {
  re: lazyPattern(`${AFTER_AT}(\\d{1,2})\\.(\\d{2})(?!\\d)`),
  may: (s) => hasDigit(s) && mentions(s, dotWords),
  read: (m, s) => {
    const hour = Number(m[1]);
    const minute = Number(m[2]);
    return hour <= 23 && minute <= 59 ? { hour: toHour24(s, hour, minute, null), minute } : null;
  },
};

function hourValue(m: RegExpExecArray, digits: number, word: number): number | null {
  return parseEnNumber(m[digits] ?? m[word] ?? "");
}

const halfOrQuarter: TimeForm = {
  re: lazyPattern(`${AT}${WS}(half|quarter)\\s+(past|after|to)\\s+${HOUR}\\s*(?:${AMPM})?`),
  may: (s) => mentions(s, halfOrQuarterWords),
  read: (m, s) => {
    const written = hourValue(m, 3, 4);
    if (written === null || written < 1 || written > 12) return null;
    const part = (m[1] ?? "").toLowerCase() === "half" ? 30 : 15;
    const to = (m[2] ?? "").toLowerCase() === "to";
    const hour = to ? (written - 1 === 0 ? 12 : written - 1) : written;
    const minute = to ? 60 - part : part;
    return { hour: toHour24(s, hour, minute, meridiem(m[5])), minute };
  },
};

const halfHourDayFirst: TimeForm = {
  re: lazyPattern(`${AT}${WS}half\\s+${HOUR}(?!\\s*(?:past|to|a|an|hour|hours|of|dozen|am|pm)${WE})`),
  may: (s) => mentions(s, halfWords),
  read: (m, s) => {
    if (prefersMonthFirst()) return null;
    const hour = hourValue(m, 1, 2);
    return hour === null || hour < 1 || hour > 12 ? null : { hour: toHour24(s, hour, 30, null), minute: 30 };
  },
};

const wholeHour: TimeForm = {
  re: lazyPattern(`${AT}${HOUR}\\s*(?:${AMPM}|o['’]?clock(?!\\p{L})(?:\\s*${AMPM})?)`),
  may: (s) => mentions(s, hourMarkWords),
  read: (m, s) => {
    const hour = hourValue(m, 1, 2);
    if (hour === null || hour > 23) return null;
    return { hour: toHour24(s, hour, 0, meridiem(m[3] ?? m[4])), minute: 0 };
  },
};

const aboutAnHour: TimeForm = {
  re: lazyPattern(`${AT}(?<![\\p{N}:./])(\\d{1,2})-?ish(?!\\p{L})`),
  may: (s) => hasDigit(s) && mentions(s, ishWords),
  read: (m, s) => {
    const hour = Number(m[1]);
    return hour > 23 ? null : { hour: toHour24(s, hour, 0, null), minute: 0 };
  },
};

const bareHourAfterAt: TimeForm = {
  re: lazyPattern(`${AFTER_AT}(\\d{1,2})(?![\\d:/%\\-–])${NOT_DECIMAL}(?!${ORD}(?!\\p{L}))`),
  may: (s) => hasDigit(s) && mentions(s, atWords),
  read: (m, s) => {
    const hour = Number(m[1]);
    return hour > 23 ? null : { hour: toHour24(s, hour, 0, null), minute: 0 };
  },
};

const explicitForms: readonly TimeForm[] = [
  noonOrMidnight, colonTime, fourDigitTime, dotTime, halfOrQuarter, halfHourDayFirst, wholeHour, aboutAnHour, bareHourAfterAt,
];

function takeForm(s: EnState, form: TimeForm): void {
  if (!form.may(s)) return;
  const m = findFirst(s.text, form.re(), (m) => form.read(m, s) !== null);
  const time = m === null ? null : form.read(m, s);
  if (m !== null && time !== null) setTime(s, time.hour, time.minute, cut(s.text, m));
}

/** Reads the clock time of the line (runs only when no offset from now was found). */
export function readEnTime(s: EnState): void {
  takeNamedTime(s);
  takePeriodWord(s);
  takeRange(s);
  for (const form of explicitForms) {
    if (s.parts.time !== null) break;
    takeForm(s, form);
  }
  if (s.parts.time !== null) return;
  if (s.hourWordPair !== null) {
    const { hour, minute } = s.hourWordPair;
    s.parts.time = { hour: toHour24(s, hour, minute, null), minute };
  } else if (s.namedTime !== null) {
    s.parts.time = { ...s.namedTime };
  } else if (s.periodKey !== null) {
    s.parts.time = { ...enPeriodTimes[s.periodKey] };
  }
}
