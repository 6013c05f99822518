import { afterEach, describe, it } from "vitest";
import { setRegion } from "../../../locale";
import { at, expectFields, type Readable } from "../testing";
import { parseEnglish } from "./index";

// 2026-05-20 is a Wednesday.
const wed10 = at(2026, 5, 20, 10);
const sat10 = at(2026, 5, 23, 10);
const jan31 = at(2026, 1, 31, 10);
const jun10 = at(2026, 6, 10, 10);

type Case = [line: string, now: Date, expected: Partial<Readable>];

function table(cases: Case[]): void {
  it.each(cases)("%s", (line, now, expected) => expectFields(parseEnglish(line, now), expected));
}

afterEach(() => setRegion(null));

describe("flow, prefix, command and title", () => {
  table([
    ["remind me to call mom tomorrow at 5", wed10, { title: "call mom", fireAt: "2026-05-21 17:00", timeOfDay: { hour: 17, minute: 0 }, confidence: "high", dateOnly: false }],
    ["set an alarm for 7am", wed10, { title: "Alarm", fireAt: "2026-05-21 07:00" }],
    ["please create a reminder", wed10, { title: "Reminder", confidence: "none" }],
    ["meeting at 3pm, please", wed10, { title: "meeting", fireAt: "2026-05-20 15:00" }],
    ["Reminder: pay rent tomorrow", wed10, { title: "pay rent", fireAt: "2026-05-21 09:00", dateOnly: true, confidence: "low" }],
    ["can you remind me about the dentist on friday", wed10, { title: "the dentist", fireAt: "2026-05-22 09:00" }],
    ["hey please remind me that taxes are due", wed10, { title: "taxes are due", confidence: "none" }],
    ["don't forget to buy milk tonight", wed10, { title: "buy milk", fireAt: "2026-05-20 20:00", confidence: "high" }],
    ["tomorrow remind me to water plants", wed10, { title: "water plants" }],
    ["to do laundry tomorrow", wed10, { title: "do laundry" }],
    ["call mom, remind me", wed10, { title: "call mom" }],
    ["call john tomorrow at", wed10, { title: "call john" }],
    ["tomorrow", wed10, { title: "tomorrow", dateOnly: true }],
    ["call at 9 a.m.", wed10, { title: "call", fireAt: "2026-05-21 09:00" }],
    ["  buy   milk  ", wed10, { title: "buy milk", fireAt: null, confidence: "none", dateOnly: false }],
    ["", wed10, { title: "", confidence: "none" }],
    ["- buy bread ,, tomorrow;", wed10, { title: "buy bread" }],
    ["Finish report! by tomorrow", wed10, { title: "Finish report!" }],
  ]);
});

// Patterns match without regard to case, where "ſ" (long s) counts as "s", and any run of
// blanks counts as one space: lines written so must read as their plain spelling does.
describe("letters and blanks written another way", () => {
  table([
    ["pay rent on 1ſt", wed10, { title: "pay rent", fireAt: "2026-06-01 09:00", dateOnly: true }],
    ["tea at 5-iſh", wed10, { title: "tea", fireAt: "2026-05-20 17:00" }],
    ["report by cloſe of business", wed10, { title: "report", fireAt: "2026-05-20 17:00" }],
    ["party on chriſtmas", wed10, { title: "party", fireAt: "2026-12-25 09:00", dateOnly: true }],
    ["gym every buſineſs day", wed10, { title: "gym", recurrence: { freq: "weekly", weekdays: [1, 2, 3, 4, 5] } }],
    ["gym TUEſDAY at 7PM", wed10, { title: "gym", fireAt: "2026-05-26 19:00" }],
    ["call\u00a0mom\tat  5pm", wed10, { title: "call mom", fireAt: "2026-05-20 17:00" }],
    ["standup at 9 A.M.", wed10, { title: "standup", fireAt: "2026-05-21 09:00" }],
  ]);
});

describe("repeat rules", () => {
  table([
    ["daily standup", wed10, { title: "standup", recurrence: { freq: "daily" }, fireAt: null, confidence: "high" }],
    ["buy daily milk", wed10, { title: "buy daily milk", recurrence: null, confidence: "none" }],
    ["mon-fri standup at 9am", wed10, { title: "standup", recurrence: { freq: "weekly", weekdays: [1, 2, 3, 4, 5] }, timeOfDay: { hour: 9, minute: 0 }, fireAt: null }],
    ["gym fri through mon", wed10, { recurrence: { freq: "weekly", weekdays: [1, 5, 6, 7] } }],
    ["every business day", wed10, { recurrence: { freq: "weekly", weekdays: [1, 2, 3, 4, 5] } }],
    ["every weekday at 8am", wed10, { recurrence: { freq: "weekly", weekdays: [1, 2, 3, 4, 5] } }],
    ["yoga on weekends", wed10, { title: "yoga", recurrence: { freq: "weekly", weekdays: [6, 7] } }],
    ["every mon, wed and fri swim", wed10, { title: "swim", recurrence: { freq: "weekly", weekdays: [1, 3, 5] } }],
    ["piano on Tuesdays & Thursdays", wed10, { title: "piano", recurrence: { freq: "weekly", weekdays: [2, 4] } }],
    ["everyday stretch", wed10, { title: "stretch", recurrence: { freq: "daily" } }],
    ["every morning run", wed10, { title: "run", recurrence: { freq: "daily" }, timeOfDay: { hour: 8, minute: 0 } }],
    ["every 3 days water plants", wed10, { title: "water plants", recurrence: { freq: "everyNDays", n: 3 } }],
    ["every other day", wed10, { recurrence: { freq: "everyNDays", n: 2 } }],
    ["every 1 day", wed10, { recurrence: { freq: "daily" } }],
    ["every 1.5 days", wed10, { recurrence: null, confidence: "none" }],
    ["every week on Monday and Thursday", wed10, { recurrence: { freq: "weekly", weekdays: [1, 4] } }],
    ["every other week", wed10, { recurrence: { freq: "everyNDays", n: 14 } }],
    ["biweekly", wed10, { recurrence: { freq: "everyNDays", n: 14 } }],
    ["every fortnight", wed10, { recurrence: { freq: "everyNDays", n: 14 } }],
    ["every 3 weeks", wed10, { recurrence: { freq: "everyNDays", n: 21 } }],
    ["weekly review", wed10, { title: "review", recurrence: { freq: "everyNDays", n: 7 } }],
    ["every month", wed10, { recurrence: { freq: "monthlyDay", day: 20 }, fireAt: null }],
    ["every month on the 5th", wed10, { recurrence: { freq: "monthlyDay", day: 5 } }],
    ["pay rent on the 1st of every month", wed10, { title: "pay rent", recurrence: { freq: "monthlyDay", day: 1 } }],
    ["every 15th", wed10, { recurrence: { freq: "monthlyDay", day: 15 } }],
    ["every 2nd day", wed10, { recurrence: null }],
    ["pay rent monthly, the 3rd", wed10, { title: "pay rent", recurrence: { freq: "monthlyDay", day: 3 } }],
    ["buy monthly pass", wed10, { recurrence: null }],
  ]);
});

describe("relative offsets", () => {
  table([
    ["in 3 hours", wed10, { fireAt: "2026-05-20 13:00", timeOfDay: null, confidence: "high", dateOnly: false }],
    ["stretch in 1h30m", wed10, { title: "stretch", fireAt: "2026-05-20 11:30" }],
    ["in an hour and a half", wed10, { fireAt: "2026-05-20 11:30" }],
    ["in 2 and a half hours", wed10, { fireAt: "2026-05-20 12:30" }],
    ["in half an hour", wed10, { fireAt: "2026-05-20 10:30" }],
    ["in a quarter of an hour", wed10, { fireAt: "2026-05-20 10:15" }],
    ["in 2 min", wed10, { fireAt: "2026-05-20 10:02" }],
    ["in 90 seconds", wed10, { fireAt: "2026-05-20 10:01:30.000" }],
    ["tea in 5m", wed10, { title: "tea", fireAt: "2026-05-20 10:05" }],
    ["10 minutes from now", wed10, { fireAt: "2026-05-20 10:10" }],
    ["two hours later", wed10, { fireAt: "2026-05-20 12:00" }],
    ["in 1 month", wed10, { fireAt: "2026-06-20 09:00", dateOnly: true, confidence: "low" }],
    ["in 1 month", jan31, { fireAt: "2026-02-28 09:00" }],
    ["in 3 days", wed10, { fireAt: "2026-05-23 09:00", dateOnly: true, confidence: "low" }],
    ["in 2 weeks", wed10, { fireAt: "2026-06-03 09:00" }],
    ["in a fortnight", wed10, { fireAt: "2026-06-03 09:00" }],
    ["3 days from now", wed10, { fireAt: "2026-05-23 09:00" }],
    ["in 2 days at 5pm", wed10, { fireAt: "2026-05-22 17:00", dateOnly: false }],
    ["in 1.5 days", wed10, { fireAt: null, title: "in 1.5 days" }],
    ["in 99999999999999 hours", wed10, { fireAt: null, confidence: "none" }],
  ]);
});

describe("named days, weekends, weeks and months", () => {
  table([
    ["day after tomorrow", wed10, { fireAt: "2026-05-22 09:00", dateOnly: true }],
    ["tmrw gym", wed10, { title: "gym", fireAt: "2026-05-21 09:00" }],
    ["today", wed10, { fireAt: "2026-05-20 09:00", dateOnly: true }],
    ["by tomorrow", wed10, { fireAt: "2026-05-20 20:00", dateOnly: false, confidence: "low" }],
    ["by Friday", wed10, { fireAt: "2026-05-21 20:00", confidence: "low" }],
    ["this weekend", wed10, { fireAt: "2026-05-23 09:00" }],
    ["next weekend", wed10, { fireAt: "2026-05-30 09:00" }],
    ["end of week", wed10, { fireAt: "2026-05-22 17:00" }],
    ["end of week", sat10, { fireAt: "2026-05-29 17:00" }],
    ["eom", wed10, { fireAt: "2026-05-31 17:00" }],
    ["next week", wed10, { fireAt: "2026-05-25 09:00", dateOnly: true }],
    ["next month", wed10, { fireAt: "2026-06-01 09:00" }],
    ["next week's report", wed10, { fireAt: null }],
    ["the 5th of next month", wed10, { fireAt: "2026-06-05 09:00" }],
    ["on the 31st of next month", wed10, { fireAt: "2026-06-30 09:00" }],
    ["friday", wed10, { fireAt: "2026-05-22 09:00" }],
    ["wednesday", wed10, { fireAt: "2026-05-27 09:00" }],
    ["next friday", wed10, { fireAt: "2026-05-29 09:00" }],
    ["sun cream", wed10, { fireAt: null, title: "sun cream" }],
    ["on sun", wed10, { fireAt: "2026-05-24 09:00" }],
    ["sun at 9", wed10, { fireAt: "2026-05-24 09:00" }],
    ["first Monday of the month", wed10, { fireAt: null }],
    ["Friday, the 13th party", wed10, { title: "party", fireAt: "2026-05-22 09:00" }],
  ]);
});

describe("calendar dates, holidays and days of the month", () => {
  table([
    ["2026-07-04", wed10, { fireAt: "2026-07-04 09:00" }],
    ["July 4th bbq", wed10, { title: "bbq", fireAt: "2026-07-04 09:00" }],
    ["dec 25, 2027", wed10, { fireAt: "2027-12-25 09:00" }],
    ["the 4th of July", wed10, { fireAt: "2026-07-04 09:00" }],
    ["12/25/26", wed10, { fireAt: "2026-12-25 09:00" }],
    ["3/4 cup of sugar", wed10, { fireAt: null, confidence: "none" }],
    ["13/5", wed10, { fireAt: "2027-05-13 09:00" }],
    ["by 6/1", wed10, { fireAt: "2026-05-31 20:00", dateOnly: false }],
    ["on Christmas", wed10, { fireAt: "2026-12-25 09:00" }],
    ["by christmas eve", wed10, { fireAt: "2026-12-23 20:00" }],
    ["on new year's eve", wed10, { fireAt: "2026-12-31 09:00" }],
    ["on halloween", wed10, { fireAt: "2026-10-31 09:00" }],
    ["on valentine's day", wed10, { fireAt: "2027-02-14 09:00" }],
    ["christmas shopping", wed10, { fireAt: null }],
    ["the 15th", wed10, { fireAt: "2026-06-15 09:00", dateOnly: true }],
    ["pay rent on the 31st", wed10, { title: "pay rent", fireAt: "2026-05-31 09:00" }],
    ["pay rent on the 31st", jun10, { fireAt: "2026-07-31 09:00" }],
    ["on the 20th", wed10, { fireAt: "2026-06-20 09:00" }],
    ["by the 25th", wed10, { fireAt: "2026-05-24 20:00", dateOnly: false }],
    ["the 15th at 3pm", wed10, { fireAt: "2026-06-15 15:00", timeOfDay: { hour: 15, minute: 0 } }],
  ]);
});

describe("numeric dates follow the region's order", () => {
  const cases: Array<[region: string | null, line: string, fireAt: string | null]> = [
    [null, "4/5", "2027-04-05 09:00"],
    ["US", "4/5", "2027-04-05 09:00"],
    ["GB", "4/5", "2027-05-04 09:00"],
    ["GB", "13/5", "2027-05-13 09:00"],
    ["US", "13/5", "2027-05-13 09:00"],
    ["GB", "5/13", "2027-05-13 09:00"],
  ];
  it.each(cases)("%s %s", (region, line, fireAt) => {
    setRegion(region);
    expectFields(parseEnglish(line, wed10), { fireAt });
  });
});

describe("mended faults", () => {
  describe("weekday, month and number words only match as whole words", () => {
    table([
      ["lemon tart", wed10, { fireAt: null, confidence: "none", title: "lemon tart" }],
      ["virtue signal", wed10, { fireAt: null }],
      ["often late", wed10, { fireAt: null }],
      ["tenant meeting at noon", wed10, { title: "tenant meeting", fireAt: "2026-05-20 12:00" }],
      ["marching band 5", wed10, { fireAt: null }],
      ["decide on sundae toppings", wed10, { fireAt: null }],
      ["every often day", wed10, { recurrence: null }],
    ]);
  });
  describe("a month is not a minute", () => {
    table([
      ["in 1 month", wed10, { fireAt: "2026-06-20 09:00", dateOnly: true }],
      ["in 2 min", wed10, { fireAt: "2026-05-20 10:02", dateOnly: false }],
      ["in 2 months", wed10, { fireAt: "2026-07-20 09:00" }],
    ]);
  });
  describe("a day that its month lacks is not a date", () => {
    table([
      ["4/31", wed10, { fireAt: null, title: "4/31" }],
      ["2/30 party", wed10, { fireAt: null }],
      ["Apr 31", wed10, { fireAt: null }],
      ["the 31st of June", wed10, { fireAt: null }],
      ["2027-02-29", wed10, { fireAt: null }],
      ["2028-02-29", wed10, { fireAt: "2028-02-29 09:00" }],
    ]);
  });
});
