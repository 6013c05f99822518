import { afterEach, describe, expect, it } from "vitest";
import { parseEntry } from "../../core/parse/entry";
import type { ParseResult } from "../../core/parse/types";
import { setLanguage } from "../../locale";
import { hintChip } from "./hint";

// Tuesday 10 March 2026, 09:00 local time.
const now = new Date(2026, 2, 10, 9, 0).getTime();

function parsed(over: Partial<ParseResult>): ParseResult {
  return { ...parseEntry("x", new Date(now)), ...over };
}

afterEach(() => setLanguage("zh"));

describe("hintChip: what the line under the composer says", () => {
  const cases: { name: string; lang: "zh" | "en"; parse: ParseResult; kind: string; text: string }[] = [
    { name: "blank line", lang: "en", parse: parseEntry("", new Date(now)), kind: "empty", text: "" },
    { name: "no time: a note", lang: "zh", parse: parseEntry("买牛奶", new Date(now)), kind: "note", text: "记录 · 不提醒" },
    { name: "note keeps its place", lang: "en", parse: parsed({ title: "coffee", fireAt: null, place: "Blue Bottle" }), kind: "note", text: "Note · no reminder · Blue Bottle" },
    { name: "clock time", lang: "zh", parse: parseEntry("明天下午3点开会", new Date(now)), kind: "time", text: "明天 · 3月11日 周三 15:00" },
    { name: "clock time, English", lang: "en", parse: parseEntry("call mom at 3pm", new Date(now)), kind: "time", text: "Today · Tue, Mar 10, 3:00 PM" },
    { name: "a duration ends the clock with a range", lang: "en", parse: parseEntry("dentist 3-5pm", new Date(now)), kind: "time", text: "Today · Tue, Mar 10, 3:00–5:00 PM" },
    { name: "date only", lang: "en", parse: parseEntry("Friday report", new Date(now)), kind: "time", text: "Fri, Mar 13 · No time" },
    { name: "repeat rule", lang: "zh", parse: parseEntry("every day at 8am run", new Date(now)), kind: "time", text: "每天 08:00 · 下一次 明天 · 3月11日 周三 08:00" },
    {
      name: "lead time and place follow a time",
      lang: "en",
      parse: parsed({ title: "dentist", fireAt: new Date(2026, 2, 11, 10, 0), timeOfDay: { hour: 10, minute: 0 }, confidence: "high", leadMin: 30, place: "Main Street Clinic" }),
      kind: "time",
      text: "Tomorrow · Wed, Mar 11, 10:00 AM · 30 min early · Main Street Clinic",
    },
    {
      name: "passed time: red, and neither lead nor place",
      lang: "en",
      parse: parsed({ title: "standup", fireAt: new Date(2026, 2, 10, 8, 0), timeOfDay: { hour: 8, minute: 0 }, confidence: "high", leadMin: 15, place: "Room 4" }),
      kind: "expired",
      text: "Today · Tue, Mar 10, 8:00 AM · time has passed",
    },
    {
      name: "a passed day",
      lang: "zh",
      parse: parsed({ title: "报告", fireAt: new Date(2026, 2, 9, 0, 0), confidence: "low", dateOnly: true }),
      kind: "expired",
      text: "昨天 · 3月9日 周一 · 时间已过去",
    },
    {
      name: "a date-only reminder takes no lead time",
      lang: "zh",
      parse: parsed({ title: "报告", fireAt: new Date(2026, 2, 13, 0, 0), confidence: "low", dateOnly: true, leadMin: 30 }),
      kind: "time",
      text: "3月13日 周五 · 不设时刻",
    },
  ];
  it.each(cases)("$name", ({ lang, parse, kind, text }) => {
    setLanguage(lang);
    const chip = hintChip(parse, now);
    expect(chip.kind).toBe(kind);
    expect(chip.text).toBe(text);
  });
});
