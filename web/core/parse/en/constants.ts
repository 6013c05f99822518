// The English parser's vocabulary. Patterns are built from these lists so that a word the
// parser knows is spelled in one place, and every word is matched as a whole word: "mon" in
// "lemon" or "ten" in "often" is not a weekday or a number.

/** Number words and their values; "other" only counts in "every other ...". */
export const enNumberWords: Readonly<Record<string, number>> = {
  a: 1,
  an: 1,
  one: 1,
  two: 2,
  three: 3,
  four: 4,
  five: 5,
  six: 6,
  seven: 7,
  eight: 8,
  nine: 9,
  ten: 10,
  eleven: 11,
  twelve: 12,
  fifteen: 15,
  twenty: 20,
  thirty: 30,
  "forty-five": 45,
  forty: 40,
  fifty: 50,
  sixty: 60,
  ninety: 90,
  other: 2,
};

export const quantityWords: readonly string[] = [
  "one", "two", "three", "four", "five", "six", "seven", "eight", "nine", "ten", "eleven",
  "twelve", "fifteen", "twenty", "thirty", "forty-five", "forty", "fifty", "sixty", "ninety",
];

export const hourWords: readonly string[] = [
  "one", "two", "three", "four", "five", "six", "seven", "eight", "nine", "ten", "eleven", "twelve",
];

/** Tried in this order, so the long spelling wins over its abbreviation. */
export const weekdayNames: readonly string[] = [
  "monday", "tuesday", "wednesday", "thursday", "friday", "saturday", "sunday",
  "mon", "tues", "tue", "weds", "wed", "thurs", "thur", "thu", "fri", "sat", "sun",
];

export const fullWeekdayNames: readonly string[] = weekdayNames.slice(0, 7);

/** Short names that are also ordinary words; alone they need support to be a weekday. */
export const ambiguousWeekdayNames: readonly string[] = ["sat", "sun", "wed", "weds"];

const weekdayByPrefix: Readonly<Record<string, number>> = { mo: 1, tu: 2, we: 3, th: 4, fr: 5, sa: 6, su: 7 };

/** 1 = Monday .. 7 = Sunday, by the first two letters; null for anything else. */
export function weekdayOfName(token: string): number | null {
  return weekdayByPrefix[token.slice(0, 2).toLowerCase()] ?? null;
}

export const monthNames: readonly string[] = [
  "january", "february", "march", "april", "may", "june", "july", "august", "september",
  "october", "november", "december",
  "jan", "feb", "mar", "apr", "jun", "jul", "aug", "sept", "sep", "oct", "nov", "dec",
];

const monthPrefixes = ["jan", "feb", "mar", "apr", "may", "jun", "jul", "aug", "sep", "oct", "nov", "dec"];

/** 1..12 by the first three letters; null for anything else. */
export function monthOfName(name: string): number | null {
  const index = monthPrefixes.indexOf(name.slice(0, 3).toLowerCase());
  return index < 0 ? null : index + 1;
}

/** A year written with one or two digits is in this century. */
export function expandYear(digits: string): number {
  const value = Number(digits);
  return digits.length <= 2 ? 2000 + value : value;
}

/** Words after which a loose word still counts as standing apart. */
export const standApartFollowers: readonly string[] = [
  "at", "by", "around", "on", "from", "noon", "midnight", "every", "today", "tonight", "tomorrow",
];

export const tomorrowWords: readonly string[] = [
  "tomorrow", "tomorow", "tommorow", "tmrw", "tmr", "tmw", "2moro", "2morrow", "2morow",
];

export const tonightWords: readonly string[] = ["tonight", "tonite", "2nite", "2night"];

/** Ordinal words before a weekday that make it a position in a month, not a day. */
export const weekdayPositionWords: readonly string[] = ["first", "second", "third", "fourth", "fifth", "last", "other"];

export type PeriodKey = "morning" | "afternoon" | "evening" | "night" | "tonight";

export const enPeriodTimes: Readonly<Record<PeriodKey, { hour: number; minute: number }>> = {
  morning: { hour: 8, minute: 0 },
  afternoon: { hour: 15, minute: 0 },
  evening: { hour: 20, minute: 0 },
  night: { hour: 20, minute: 0 },
  tonight: { hour: 20, minute: 0 },
};

export const periodWords: Readonly<Record<string, PeriodKey>> = {
  morning: "morning",
  afternoon: "afternoon",
  arvo: "afternoon",
  evening: "evening",
  night: "night",
};

/** Words that, after a house number and a name, make "at 1530 Main St" an address. */
export const streetWords: readonly string[] = ["st", "street", "ave", "avenue", "rd", "road", "blvd", "lane", "ln", "drive", "dr"];

/** Verbs after which "at" points at something rather than a place ("look at the Moon"). */
export const placeAtExclusions: readonly string[] = [
  "look", "looks", "looking", "looked", "laugh", "laughing", "laughed", "yell", "yelling", "yelled",
  "stare", "staring", "point", "pointing", "glance", "smile", "smiling", "shout", "shouting",
  "wave", "waving", "mad", "angry",
];

/** Words of movement after which "to" leads to a place ("drive to the Museum of Art"). */
export const placeToLeadWords: readonly string[] = [
  "go", "goes", "going", "went", "get", "drive", "driving", "fly", "flying", "flight", "trip", "head",
  "heading", "walk", "ride", "train", "bus", "taxi", "cab", "travel", "commute", "move", "moving",
  "back", "way",
];
