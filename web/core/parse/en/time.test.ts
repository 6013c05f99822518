import { afterEach, describe, it } from "vitest";
import { setRegion } from "../../../locale";
import { at, expectFields, type Readable } from "../testing";
import { parseEnglish } from "./index";

// 2026-05-20 is a Wednesday.
const wed8 = at(2026, 5, 20, 8);
const wed10 = at(2026, 5, 20, 10);
const wed14 = at(2026, 5, 20, 14);
const wed21 = at(2026, 5, 20, 21);

type Case = [line: string, now: Date, expected: Partial<Readable>];

function table(cases: Case[]): void {
  it.each(cases)("%s", (line, now, expected) => expectFields(parseEnglish(line, now), expected));
}

const t = (hour: number, minute = 0) => ({ hour, minute });

afterEach(() => setRegion(null));

describe("ranges", () => {
  table([
    ["3-5pm meeting", wed10, { title: "meeting", fireAt: "2026-05-20 15:00", timeOfDay: t(15), durationMin: 120 }],
    ["11-1pm", wed10, { timeOfDay: t(11), durationMin: 120 }],
    ["3-5", wed10, { timeOfDay: null, durationMin: null, confidence: "none" }],
    ["between 2 and 4", wed10, { timeOfDay: t(14), durationMin: 120 }],
    ["from 9 to 5", wed8, { fireAt: "2026-05-20 09:00", durationMin: 480 }],
    ["10:30-11:15 call", wed8, { title: "call", timeOfDay: t(10, 30), durationMin: 45 }],
    ["9am to 5pm", wed8, { timeOfDay: t(9), durationMin: 480 }],
    ["3 and 5pm", wed10, { timeOfDay: t(17), durationMin: null }],
    ["dentist 3-5pm.", wed10, { title: "dentist.", timeOfDay: t(15), durationMin: 120 }],
    ["meeting from 9 to 5.", wed8, { title: "meeting.", timeOfDay: t(9), durationMin: 480 }],
    ["from 9 to 5.5", wed8, { timeOfDay: null, durationMin: null }],
  ]);
});

describe("named times and period words", () => {
  table([
    ["tonight at 11", wed10, { fireAt: "2026-05-20 23:00", timeOfDay: t(23) }],
    ["tonight at 1", wed10, { fireAt: "2026-05-21 01:00", timeOfDay: t(25) }],
    ["9 tonight", wed10, { fireAt: "2026-05-20 21:00", timeOfDay: t(21) }],
    ["tomorrow morning at 7", wed10, { fireAt: "2026-05-21 07:00" }],
    ["tomorrow evening at 7", wed10, { fireAt: "2026-05-21 19:00" }],
    ["7 in the morning", wed10, { fireAt: "2026-05-21 07:00" }],
    ["this evening", wed10, { fireAt: "2026-05-20 20:00", timeOfDay: t(20) }],
    ["call grandma in the afternoon", wed10, { title: "call grandma", timeOfDay: t(15) }],
    ["good night moon", wed10, { timeOfDay: null }],
    ["midnight", wed10, { fireAt: "2026-05-21 00:00", timeOfDay: t(24) }],
    ["every day at midnight", wed10, { recurrence: { freq: "daily" }, timeOfDay: t(0), fireAt: null }],
    ["lunch", wed10, { timeOfDay: null, title: "lunch" }],
    ["at lunch", wed10, { timeOfDay: t(12) }],
    ["after lunch", wed10, { timeOfDay: t(13) }],
    ["lunchtime, call bank", wed10, { title: "call bank", timeOfDay: t(12) }],
    ["after work gym", wed10, { title: "gym", timeOfDay: t(18) }],
    ["report by end of the business day", wed10, { title: "report", timeOfDay: t(17) }],
    ["first thing tomorrow", wed10, { fireAt: "2026-05-21 08:00" }],
    ["pills before bed", wed10, { title: "pills", timeOfDay: t(22) }],
  ]);
});

describe("written clock times", () => {
  table([
    ["at 1530", wed10, { timeOfDay: t(15, 30) }],
    ["at 1530 Main St", wed10, { timeOfDay: null }],
    ["1530hrs", wed10, { timeOfDay: t(15, 30) }],
    ["at noon", wed10, { timeOfDay: t(12) }],
    ["12 midday", wed10, { timeOfDay: t(12) }],
    ["at 5:30", wed10, { timeOfDay: t(17, 30) }],
    ["5:30am run", wed10, { title: "run", fireAt: "2026-05-21 05:30" }],
    ["5.30pm", wed10, { timeOfDay: t(17, 30) }],
    ["at 7.30", wed10, { fireAt: "2026-05-21 07:30" }],
    ["quarter to 5", wed10, { timeOfDay: t(16, 45) }],
    ["half past seven pm", wed10, { timeOfDay: t(19, 30) }],
    ["5 o'clock", wed10, { timeOfDay: t(17) }],
    ["ten am", wed14, { fireAt: "2026-05-21 10:00" }],
    ["7ish", wed10, { fireAt: "2026-05-21 07:00" }],
    ["at 3", wed14, { fireAt: "2026-05-20 15:00" }],
    ["at 8", wed14, { fireAt: "2026-05-20 20:00" }],
    ["at 8", wed21, { fireAt: "2026-05-21 08:00" }],
    ["tomorrow at 8", wed21, { fireAt: "2026-05-21 08:00" }],
    ["today at 8", wed10, { fireAt: "2026-05-20 08:00", confidence: "high" }],
    ["room at 5th floor", wed10, { timeOfDay: null }],
    ["at 25", wed10, { timeOfDay: null }],
    ["call mom at 5.", wed10, { title: "call mom.", timeOfDay: t(17) }],
    ["rated at 4.5 stars", wed10, { timeOfDay: null }],
  ]);
});

describe("half five depends on the region", () => {
  const cases: Array<[region: string | null, expected: Partial<Readable>]> = [
    ["GB", { timeOfDay: t(17, 30) }],
    ["US", { timeOfDay: null }],
    [null, { timeOfDay: null }],
  ];
  it.each(cases)("%s", (region, expected) => {
    setRegion(region);
    expectFields(parseEnglish("half five", wed10), expected);
  });
});

describe("lead time", () => {
  table([
    ["call at 3pm, remind me 30 minutes before", wed10, { title: "call", leadMin: 30 }],
    ["flight at 6pm 1.5 hours early", wed10, { title: "flight", leadMin: 90 }],
    ["meet at 5pm 2.5 min early", wed10, { leadMin: 0, title: "meet 2.5 min early" }],
    ["standup at 9am 10 min early.", wed10, { title: "standup.", leadMin: 10 }],
    ["dentist at 3pm an hour before", wed10, { leadMin: 60 }],
    ["dentist at 3pm a quarter of an hour early", wed10, { leadMin: 15 }],
    ["dentist at 3pm half an hour ahead", wed10, { leadMin: 30 }],
    ["train at 3pm 1 hour and 20 minutes in advance", wed10, { leadMin: 80 }],
    ["30 minutes before the game at 3pm", wed10, { leadMin: 0, title: "30 minutes before the game" }],
    ["call mom tomorrow 10 min early", wed10, { leadMin: 0 }],
  ]);
});

describe("place", () => {
  table([
    ["look at the Moon", wed10, { place: null }],
    ["meet at Green Park Cafe", wed10, { place: "Green Park Cafe" }],
    ["drive to the Museum of Art", wed10, { place: "Museum of Art" }],
    ["dinner at Mum's", wed10, { place: null }],
    ["talk to Bob", wed10, { place: null }],
    ["meet at Pier 39 tomorrow at 5pm", wed10, { title: "meet at Pier 39", place: "Pier 39" }],
    ["lunch at the Rose & Crown.", wed10, { place: "Rose & Crown" }],
    ["meet at green park", wed10, { place: null }],
    ["smiling at Anna, then go to Paris", wed10, { place: "Paris" }],
  ]);
});
