// The vocabulary of the Chinese entry parser, and the pattern pieces built from it.
//
// Every number-token piece starts only where a run of its characters starts (a lookbehind),
// and every optional separator run likewise: a match can then begin at most once per run, so
// no pattern rescans a long run of digits or blanks from each of its positions.

import type { TimeOfDay } from "../types";

export const zhDigits: Readonly<Record<string, number>> = {
  零: 0,
  一: 1,
  二: 2,
  两: 2,
  俩: 2,
  三: 3,
  仨: 3,
  四: 4,
  五: 5,
  六: 6,
  七: 7,
  八: 8,
  九: 9,
  十: 10,
};

export const zhWeekdayDigits: Readonly<Record<string, number>> = {
  一: 1,
  二: 2,
  三: 3,
  四: 4,
  五: 5,
  六: 6,
  日: 7,
  天: 7,
};

export const weekWords = ["周", "星期", "礼拜"] as const;

export interface ZhPeriod {
  word: string;
  /** The time the word means standing alone; null for the two that count only before a number. */
  defaultTime: TimeOfDay | null;
  /** The clock hour an hour written after the word means. */
  apply: (hour: number) => number;
}

const asMorningBeforeDawn = (h: number): number => (h === 12 ? 0 : h);
const unchanged = (h: number): number => h;
const asNoon = (h: number): number => (h < 11 ? h + 12 : h);
const asAfternoon = (h: number): number => (h === 12 ? 24 : h < 12 ? h + 12 : h);
const asNight = (h: number): number => (h === 12 ? 24 : h >= 6 && h <= 11 ? h + 12 : h);

/** In the order in which the alternatives are tried at one position. */
export const zhPeriods: readonly ZhPeriod[] = [
  { word: "凌晨", defaultTime: { hour: 6, minute: 0 }, apply: asMorningBeforeDawn },
  { word: "早上", defaultTime: { hour: 8, minute: 0 }, apply: unchanged },
  { word: "早晨", defaultTime: { hour: 8, minute: 0 }, apply: unchanged },
  { word: "上午", defaultTime: { hour: 9, minute: 0 }, apply: unchanged },
  { word: "中午", defaultTime: { hour: 12, minute: 0 }, apply: asNoon },
  { word: "下午", defaultTime: { hour: 15, minute: 0 }, apply: asAfternoon },
  { word: "傍晚", defaultTime: { hour: 18, minute: 0 }, apply: asAfternoon },
  { word: "晚上", defaultTime: { hour: 20, minute: 0 }, apply: asAfternoon },
  { word: "夜里", defaultTime: { hour: 22, minute: 0 }, apply: asNight },
  { word: "深夜", defaultTime: { hour: 23, minute: 0 }, apply: asNight },
  { word: "晚", defaultTime: null, apply: asAfternoon },
  { word: "早", defaultTime: null, apply: unchanged },
];

export interface ZhDayWord {
  word: string;
  offset: number;
  /** The period word left in the day word's place, so a following number or its default applies. */
  period: string | null;
}

export const zhDayWords: readonly ZhDayWord[] = [
  { word: "大后天", offset: 3, period: null },
  { word: "后天", offset: 2, period: null },
  { word: "明天", offset: 1, period: null },
  { word: "明日", offset: 1, period: null },
  { word: "明早", offset: 1, period: "早上" },
  { word: "明晚", offset: 1, period: "晚上" },
  { word: "今天", offset: 0, period: null },
  { word: "今晚", offset: 0, period: "晚上" },
  { word: "今早", offset: 0, period: "早上" },
  { word: "今日", offset: 0, period: null },
];

export const alarmNouns = ["闹钟", "闹铃", "闹表", "提醒事项", "提醒"] as const;

export const politenessPhrases = ["提醒我一下", "提醒我", "提醒一下", "记一下", "记得要", "记得", "别忘了", "别忘记"] as const;

export const commandVerbs = ["定", "订", "设置", "设定", "设", "加", "建", "创建", "调", "弄"] as const;

export const deadlineMarkers = ["之前", "以前", "前"] as const;

/** A "前" followed by one of these is part of a word (前台, 前天), not a deadline. */
export const deadlineExclusions = "台门面边排往方线端厅任辈期景途奏提缀后天夕额";

export const rangeSeparators = ["到", "至", "-", "－", "–", "—", "~", "～"] as const;

/** Characters a run of blanks may follow / precede to be removed between number parts. */
export const collapseBefore = "零一二两俩三仨四五六七八九十点半分刻整秒钟月号日天周期拜晨上午晚里夜每隔个";
export const collapseAfter = "零一二两俩三仨四五六七八九十点半分刻整秒月号日天周星礼小钟个后之";

/** A bare minute followed by one of these is a count of something else (15个, 30块). */
export const bareMinuteExclusions = "个块元人位件天年月日号点半分秒钟";

/** A weekday digit followed by one of these counts days or times (周3次), not a weekday. */
export const weekdayDigitExclusions = "天次趟日号回";

/** Words that end a workday phrase into another word (工作日报, 工作日志). */
export const workdayExclusions = "报志程历表";

export const trailingReminderPhrases = ["提醒我一下", "提醒我", "提醒一下", "别忘了", "别忘记"] as const;

/** Stripped from both ends of the title first. */
export const titleEdgeChars = "，。,.、!！?？";
/** Stripped from both ends at the end of cleaning. */
export const titleFinalEdgeChars = "，。,.、";

/** Punctuation that ends an amount of lead time, or a place phrase. */
export const leadEndPunctuation = "，,。.；;！!？?、";

// Place phrases.

export interface MovementWord {
  word: string;
  /** The word is part of another word after one of these (过去, 收到, 现在). */
  notAfter: string;
}

export const movementWords: readonly MovementWord[] = [
  { word: "去", notAfter: "过失死除" },
  { word: "到", notAfter: "收得看想迟遇做找报直等感受听拿达说提办轮" },
  { word: "在", notAfter: "现正实存所自好内外不还" },
];

export const placeSuffixes = [
  "大剧院",
  "剧院",
  "医院",
  "机场",
  "火车站",
  "高铁站",
  "站",
  "路",
  "街",
  "广场",
  "大厦",
  "中心",
  "公园",
  "商场",
  "店",
  "馆",
  "院",
  "大学",
  "学校",
  "酒店",
  "餐厅",
  "影城",
  "影院",
  "体育场",
  "体育馆",
  "球场",
] as const;

export const maxPlaceRun = 38;

/** Punctuation that may follow a place phrase and may not stand inside it. */
export const placeEndPunctuation = "，,。.；;！!？?、：:）)」”\"'’";

/** Characters that may follow a place phrase: the verbs and position words of "去X看病", "在X门口". */
export const placeFollowers =
  "的看吃喝玩买取拿接送见参听打做复体检面约等找坐乘赶报签交还存换逛拍学上下聚唱跑游健锻练开办会聊集领登值排充修寄剪洗溜遛散探保理加门口里外前后旁边附近对面东西南北";

/** Characters a place phrase never contains besides blanks and the end punctuation. */
export const placeForbidden = "（(「“‘《》去到在的了跟与及把给被让吧呢啊吗呀也就还要想看吃喝玩买拿接送见找做办聊取";

export const placeBadStarts = "这那哪每各某一几个";

// Pattern pieces.

/** Escapes a literal for use in a pattern outside a character class. */
export function lit(text: string): string {
  return text.replace(/[\\^$.*+?()[\]{}|/]/g, (c) => `\\${c}`);
}

export function anyOf(words: readonly string[]): string {
  return `(?:${words.map(lit).join("|")})`;
}

/** The characters escaped for use inside a character class. */
export function classChars(chars: string): string {
  return chars.replace(/[\\\]^\-]/g, (c) => `\\${c}`);
}

export function charClass(chars: string): string {
  return `[${classChars(chars)}]`;
}

const numberChars = "零一二两俩三仨四五六七八九十";

/** A number token: a whole run of ASCII digits or a whole run of number characters. */
export const NUM = `(?:(?<![0-9])[0-9]+|(?<![${numberChars}])[${numberChars}]+)`;

export const WEEK = anyOf(weekWords);
export const WEEKDAY_CHAR = `[一二三四五六日天]`;
export const EVERY = `(?:每个|每)`;
export const AFTER = `(?:之后|后)`;
export const PERIOD = anyOf(zhPeriods.map((p) => p.word));
export const STANDALONE_PERIOD = anyOf(zhPeriods.filter((p) => p.defaultTime !== null).map((p) => p.word));
export const ALARM_NOUN = `${anyOf(alarmNouns)}(?!我)`;

/**
 * Minute words after "点"; the bare forms only when no count or another unit follows, and only
 * as a whole number: "二十" of "8点二十五个人" is the front of a count, not twenty past.
 */
export const MINUTE_WORD =
  `(?:半|一刻|三刻|整|${NUM}分|` +
  `(?:[0-5][0-9]|零[一二三四五六七八九]|[一二两三四五]?十[一二三四五六七八九]?)(?![0-9${numberChars}${bareMinuteExclusions}]))`;

/** Qualifier of a weekend or weekday: a run of "下" (weeks further) or "this". */
export const WEEK_QUALIFIER = `(?:(?<!下)(下+)|这个|这|本)`;
