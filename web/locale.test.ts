import { afterEach, describe, expect, it } from "vitest";
import {
  currentRegion,
  is24HourClock,
  isEnglish,
  pickLanguage,
  pickText,
  prefersMonthFirst,
  readLocalePrefs,
  set24HourClock,
  setLanguage,
  setRegion,
  textTable,
} from "./locale";

afterEach(() => {
  setLanguage("zh");
  setRegion(null);
  set24HourClock(null);
});

describe("pickLanguage", () => {
  it.each([
    [["zh-Hant-TW", "en-US"], "zh"],
    [["en-US", "zh-Hans-CN"], "en"],
    [["ZH-hans"], "zh"],
    [[], "zh"],
    [["fr-FR"], "en"],
    [["", null, 3, "en"], "en"],
    [["", "zh"], "zh"],
    [[null], "zh"],
  ])("%j gives %j", (tags, expected) => {
    expect(pickLanguage(tags)).toBe(expected);
  });
});

describe("text tables", () => {
  const table = textTable({
    zh: { title: "提醒", overdue: (n: number) => `${n} 条逾期` },
    en: { title: "Reminders", overdue: (n: number) => (n === 1 ? "1 overdue" : `${n} overdue`) },
  });

  it("looks the column up at the moment of use", () => {
    const early = table;
    setLanguage("en");
    expect(early().title).toBe("Reminders");
    expect(early().overdue(2)).toBe("2 overdue");
    expect(isEnglish()).toBe(true);
    expect(pickText("中", "en")).toBe("en");
    setLanguage("zh");
    expect(early().overdue(2)).toBe("2 条逾期");
    expect(pickText("中", "en")).toBe("中");
  });
});

describe("region and clock", () => {
  it.each([
    ["us", "US", true],
    ["GB", "GB", false],
    ["419", null, true],
    ["USA", null, true],
    ["ü1", null, true],
    [null, null, true],
    ["ph", "PH", true],
    ["de", "DE", false],
  ])("setRegion(%j) stores %j; month first %j", (value, stored, monthFirst) => {
    setRegion(value);
    expect(currentRegion()).toBe(stored);
    expect(prefersMonthFirst()).toBe(monthFirst);
  });

  it.each([
    ["en", false, false],
    ["en", null, false],
    ["en", "true", false],
    ["en", true, true],
    ["zh", false, true],
    ["zh", null, true],
  ] as const)("language %s with the system flag %j: 24-hour %j", (lang, flag, expected) => {
    setLanguage(lang);
    set24HourClock(flag);
    expect(is24HourClock()).toBe(expected);
  });
});

describe("readLocalePrefs", () => {
  const none = { region: null, uses24HourClock: null, firstWeekday: null, languageTag: null };

  it.each([
    ["all fields", { region: "US", uses24HourClock: false, firstWeekday: 2, languageTag: "en-US" }, { region: "US", uses24HourClock: false, firstWeekday: 2, languageTag: "en-US" }],
    ["wrong types and empty texts", { region: "", uses24HourClock: "yes", firstWeekday: "2", languageTag: "" }, none],
    ["missing keys and extra keys", { region: "CN", other: 1 }, { ...none, region: "CN" }],
    ["null", null, none],
    ["a text", "US", none],
    ["an array", ["US"], none],
    ["inherited keys are not read", Object.create({ region: "US", uses24HourClock: true }), none],
  ])("%s", (_name, value, expected) => {
    expect(readLocalePrefs(value)).toEqual(expected);
  });
});
