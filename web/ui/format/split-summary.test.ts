import { afterEach, describe, expect, it } from "vitest";
import { set24HourClock, setLanguage, setRegion } from "../../locale";
import { splitMulti, type SplitPart } from "../../core/parse/split";
import { at } from "../../core/parse/testing";
import { buildSplitSummary, splitA11yText, splitChipText, whenSummary } from "./split-summary";

// 2026-05-20 is a Wednesday.
const wed10 = at(2026, 5, 20, 10);

const noError = (e: unknown) => {
  throw new Error(`unexpected split failure: ${String(e)}`);
};

afterEach(() => {
  setLanguage("zh");
  set24HourClock(null);
  setRegion(null);
});

function part(text: string, fireAt: Date, dateOnly = false): SplitPart {
  return {
    text,
    parse: { title: "x", fireAt, timeOfDay: null, recurrence: null, confidence: "high", dateOnly, durationMin: null, place: null, leadMin: 0 },
  };
}

describe("chip and card texts", () => {
  const now = wed10.getTime();
  const tomorrow3 = part("a", at(2026, 5, 21, 15));
  const tomorrow5 = part("b", at(2026, 5, 21, 17));
  const may22at3 = part("c", at(2026, 5, 22, 15));
  const tomorrowDay = part("d", at(2026, 5, 21, 9), true);
  const may22Day = part("e", at(2026, 5, 22, 9), true);

  const cases: Array<[lang: "zh" | "en", parts: SplitPart[], when: string]> = [
    ["zh", [tomorrow3, may22at3], "明天 / 5/22 15:00"],
    ["en", [tomorrow3, may22at3], "Tomorrow / May 22 3:00 PM"],
    ["en", [tomorrow3, tomorrow5], "Tomorrow 3:00 PM / 5:00 PM"],
    ["zh", [tomorrow3, tomorrow5], "明天 15:00 / 17:00"],
    ["en", [tomorrow5, may22at3], "Tomorrow 5:00 PM / May 22 3:00 PM"],
    ["en", [tomorrowDay, may22Day], "Tomorrow / May 22"],
    ["zh", [tomorrowDay, may22at3], "明天 / 5/22 15:00"],
  ];
  it.each(cases)("%s %#", (lang, parts, when) => {
    setLanguage(lang);
    expect(whenSummary(parts, now)).toBe(when);
    expect(splitChipText(parts, now)).toBe(lang === "zh" ? `${parts.length} 条 · ${when}` : `${parts.length} reminders · ${when}`);
  });

  it("follows the system clock style in English", () => {
    setLanguage("en");
    set24HourClock(true);
    expect(whenSummary([tomorrow3, tomorrow5], now)).toBe("Tomorrow 15:00 / 17:00");
  });

  it("tells a day two days ahead by its date across a daylight-saving change", () => {
    setLanguage("en");
    const beforeChange = at(2026, 3, 28, 10).getTime();
    expect(whenSummary([part("a", at(2026, 3, 29, 15)), part("b", at(2026, 3, 30, 15))], beforeChange)).toBe("Tomorrow / Mar 30 3:00 PM");
  });

  it("builds the card and the accessible label in both languages", () => {
    const parts = splitMulti("call mom at 3 and 5pm", wed10, noError);
    setLanguage("en");
    expect(buildSplitSummary(parts, now)).toEqual({
      title: "Split into 2 reminders",
      items: "Today 3:00 PM call mom · Today 5:00 PM call mom",
      why: "Times can’t be edited here when split. Edit each one in the list after creating.",
    });
    expect(splitA11yText(2)).toBe("Creates 2 reminders. Tap for details");
    setLanguage("zh");
    expect(buildSplitSummary(parts, now)).toEqual({
      title: "已拆成 2 条",
      items: "今天 15:00 call mom · 今天 17:00 call mom",
      why: "拆成多条时不能在这里改时间，创建后在列表里逐条改",
    });
    expect(splitA11yText(3)).toBe("将创建 3 条，点按查看");
  });

  it("lists a date-only part by its day alone", () => {
    setLanguage("en");
    const parts = splitMulti("gym Monday and Thursday", wed10, noError);
    expect(buildSplitSummary(parts, now).items).toBe("May 25 gym · Tomorrow gym");
  });
});
