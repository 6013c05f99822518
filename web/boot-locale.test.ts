import { afterEach, describe, expect, it, vi } from "vitest";
import { initLocale, type LocaleBootDeps } from "./boot-locale";
import { currentRegion, currentUiLanguage, is24HourClock, prefersMonthFirst, setLanguage, setRegion, set24HourClock } from "./locale";

afterEach(() => {
  setLanguage("zh");
  setRegion(null);
  set24HourClock(null);
});

type Reply = { value: unknown } | { error: unknown };

function deps(languages: readonly unknown[], lang: Reply, prefs: Reply) {
  const replies: Record<string, Reply> = { ui_lang: lang, ui_locale_prefs: prefs };
  const d = {
    invoke: vi.fn(async (cmd: string) => {
      const r = replies[cmd];
      if (r === undefined) throw `command ${cmd} not found`;
      if ("error" in r) throw r.error;
      return r.value;
    }),
    browserLanguages: vi.fn(() => languages),
    setDocumentLanguage: vi.fn(),
    warn: vi.fn(),
  } satisfies LocaleBootDeps;
  return d;
}

const prefsUS = { value: { region: "US", uses24HourClock: false, firstWeekday: 1, languageTag: "en-US" } };

describe("initLocale: the language", () => {
  it.each([
    ["the host's zh wins over English browser languages", ["en-US"], { value: "zh" }, "zh", "zh-Hans"],
    ["the host's en wins over Chinese browser languages", ["zh-CN"], { value: "en" }, "en", "en"],
    ["EN is not accepted: zh-Hant-TW then en-US give Chinese", ["zh-Hant-TW", "en-US"], { value: "EN" }, "zh", "zh-Hans"],
    ["unknown answer: en-US then zh-Hans-CN give English", ["en-US", "zh-Hans-CN"], { value: "fr" }, "en", "en"],
    ["failed call: ZH-hans gives Chinese", ["ZH-hans"], { error: "command ui_lang not found" }, "zh", "zh-Hans"],
    ["failed call: no languages give Chinese", [], { error: "boom" }, "zh", "zh-Hans"],
    ["failed call: fr-FR gives English", ["fr-FR"], { error: "boom" }, "en", "en"],
    ["null answer: the first non-empty text decides", ["", 5, "de"], { value: null }, "en", "en"],
  ] as const)("%s", async (_name, languages, lang, expected, documentTag) => {
    const d = deps(languages, lang, prefsUS);
    await expect(initLocale(d)).resolves.toBe(expected);
    expect(currentUiLanguage()).toBe(expected);
    expect(d.setDocumentLanguage).toHaveBeenCalledExactlyOnceWith(documentTag);
  });

  it("writes the [lang] lines with the answer or the error", async () => {
    const unknown = deps(["en"], { value: "EN" }, prefsUS);
    await initLocale(unknown);
    expect(unknown.warn).toHaveBeenCalledExactlyOnceWith("[lang] ui_lang 返回值不认识，退回 navigator.languages", "EN");

    const failed = deps(["en"], { error: "command ui_lang not found" }, { error: "prefs broke" });
    await initLocale(failed);
    expect(failed.warn.mock.calls).toEqual([
      ["[lang] ui_lang 调用失败，退回 navigator.languages", "command ui_lang not found"],
      ["[lang] ui_locale_prefs 调用失败，地区 / 时钟 / 一周起始按默认", "prefs broke"],
    ]);
  });

  it("sets the language before asking for the preferences", async () => {
    const d = deps([], { value: "en" }, prefsUS);
    let languageWhenAsked: string | null = null;
    const inner = d.invoke.getMockImplementation()!;
    d.invoke.mockImplementation(async (cmd: string) => {
      if (cmd === "ui_locale_prefs") languageWhenAsked = currentUiLanguage();
      return inner(cmd);
    });
    await initLocale(d);
    expect(languageWhenAsked).toBe("en");
    expect(d.invoke.mock.calls.map((c) => c[0])).toEqual(["ui_lang", "ui_locale_prefs"]);
  });
});

describe("initLocale: the preferences", () => {
  it("applies region and clock", async () => {
    await initLocale(deps([], { value: "en" }, { value: { region: "gb", uses24HourClock: true, firstWeekday: 2, languageTag: "en-GB" } }));
    expect(currentRegion()).toBe("GB");
    expect(prefersMonthFirst()).toBe(false);
    expect(is24HourClock()).toBe(true);
  });

  it.each([
    ["English with a 12-hour system clock", prefsUS, "en", false, true],
    ["English with the clock unknown", { value: { region: null, uses24HourClock: null, firstWeekday: null, languageTag: null } }, "en", false, true],
    ["a failed preferences call", { error: "boom" }, "en", false, true],
    ["preferences that are not an object", { value: "US" }, "en", false, true],
    ["Chinese always on the 24-hour clock", prefsUS, "zh", true, true],
  ] as const)("%s", async (_name, prefs, lang, clock24, monthFirst) => {
    await initLocale(deps([], { value: lang }, prefs));
    expect(is24HourClock()).toBe(clock24);
    expect(prefersMonthFirst()).toBe(monthFirst);
  });

  it("clears a region left from before when the preferences fail", async () => {
    setRegion("GB");
    await initLocale(deps([], { value: "zh" }, { error: "boom" }));
    expect(currentRegion()).toBeNull();
  });
});
