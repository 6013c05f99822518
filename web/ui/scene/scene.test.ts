import { afterEach, describe, expect, it } from "vitest";
import { setLanguage } from "../../locale";
import { djb2, pickByDay, quoteOfDay, sceneQuotes, slotMatches, type HourSlot } from "./quotes";
import { computeScene, sceneBackgrounds } from "./scene";
import { isSouthernHemisphere, seasonMonth, seasonOf, type SceneLocation } from "./season";

/** Local noon of a day, month 1–12 (the season is by local month in every test zone). */
const day = (month: number, date = 15, hour = 12, minute = 0) => new Date(2026, month - 1, date, hour, minute).getTime();

const sydney: SceneLocation = { timeZone: "Australia/Sydney" };
const shanghai: SceneLocation = { timeZone: "Asia/Shanghai" };

afterEach(() => setLanguage("zh"));

describe("hemisphere and season", () => {
  it.each<[SceneLocation | null, boolean]>([
    [{ lat: -33.9 }, true],
    [{ lat: -90 }, true],
    [{ lat: -90.5 }, false],
    [{ lat: 0 }, false],
    [{ lat: 48.1 }, false],
    [{ lat: Number.NaN }, false],
    [{ lat: Number.NEGATIVE_INFINITY }, false],
    [{ timeZone: "Pacific/Auckland" }, true],
    [{ timeZone: "Asia/Jakarta" }, true],
    [{ timeZone: "Africa/Nairobi" }, true],
    [{ timeZone: "Australia/Perth" }, true],
    [{ timeZone: "America/Argentina/Ushuaia" }, true],
    [{ timeZone: "America/New_York" }, false],
    [{ timeZone: "Australia" }, false],
    [{ timeZone: "" }, false],
    [null, false],
  ])("%j is southern: %s", (location, southern) => {
    expect(isSouthernHemisphere(location)).toBe(southern);
  });

  it("shifts the month by six in the south", () => {
    expect([1, 6, 7, 12].map((m) => seasonMonth(m, true))).toEqual([7, 12, 1, 6]);
    expect(seasonMonth(5, false)).toBe(5);
  });

  it.each([
    [shanghai, 1, "winter"],
    [shanghai, 2, "winter"],
    [shanghai, 3, "spring"],
    [shanghai, 4, "spring"],
    [shanghai, 6, "summer"],
    [shanghai, 8, "summer"],
    [shanghai, 9, "autumn"],
    [shanghai, 10, "autumn"],
    [shanghai, 12, "winter"],
    [sydney, 1, "summer"],
    [sydney, 4, "autumn"],
    [sydney, 7, "winter"],
    [sydney, 10, "spring"],
    [null, 7, "summer"],
  ] as const)("%j in month %i is %s", (location, month, season) => {
    expect(seasonOf(day(month), location)).toBe(season);
  });

  it("turns at the first moment of a month", () => {
    expect(seasonOf(day(2, 28, 23, 59), shanghai)).toBe("winter");
    expect(seasonOf(day(3, 1, 0, 0), shanghai)).toBe("spring");
  });
});

describe("quote of the day", () => {
  it("hashes UTF-16 code units into an unsigned 32-bit number", () => {
    expect(djb2("")).toBe(5381);
    expect(djb2("a")).toBe(5381 * 33 + 97);
    // Beyond 2^32 the hash wraps instead of losing precision.
    const long = djb2("2026-03-05".repeat(50));
    expect(Number.isInteger(long) && long >= 0 && long < 2 ** 32).toBe(true);
    expect(djb2("\u{1F338}")).toBe(((5381 * 33 + 0xd83c) * 33 + 0xdf38) % 2 ** 32);
  });

  it("picks by the key and refuses an empty list", () => {
    expect(pickByDay(["a", "b", "c"], "")).toBe(["a", "b", "c"][5381 % 3]);
    expect(() => pickByDay([], "2026-01-01")).toThrow("pickByDay: empty list");
  });

  it.each<[HourSlot, number[], number[]]>([
    ["any", [0, 12, 23], []],
    ["morning", [5, 11], [4, 12]],
    ["day", [9, 17], [8, 18]],
    ["evening", [16, 22], [15, 23]],
    ["night", [20, 23, 0, 4], [5, 19]],
  ])("slot %s holds at %j and not at %j", (slot, yes, no) => {
    for (const h of yes) expect(slotMatches(slot, h)).toBe(true);
    for (const h of no) expect(slotMatches(slot, h)).toBe(false);
  });

  it("has three quotes of the slot any per scene in both languages", () => {
    for (const lang of ["zh", "en"] as const) {
      setLanguage(lang);
      const table = sceneQuotes();
      expect(Object.keys(table)).toEqual(["spring", "summer", "autumn", "pine"]);
      for (const quotes of Object.values(table)) {
        expect(quotes).toHaveLength(3);
        expect(new Set(quotes.map((q) => q.text)).size).toBe(3);
        expect(quotes.every((q) => q.slot === "any" && q.text.length > 0)).toBe(true);
        expect(quotes.every((q) => (lang === "zh" ? /[\u4e00-\u9fff]/ : /^[\x20-\x7e\u2019]+$/).test(q.text))).toBe(true);
      }
    }
  });

  it("keeps one quote all day and moves on over the days", () => {
    const seen = new Set<string>();
    for (let d = 1; d <= 20; d += 1) {
      const morning = quoteOfDay("spring", day(4, d, 0, 1));
      expect(quoteOfDay("spring", day(4, d, 13))).toBe(morning);
      expect(quoteOfDay("spring", day(4, d, 23, 59))).toBe(morning);
      seen.add(morning);
    }
    expect(seen.size).toBeGreaterThan(1);
    const quotes = sceneQuotes().spring.map((q) => q.text);
    expect(quotes).toContain(quoteOfDay("spring", day(4, 1)));
  });
});

describe("computeScene", () => {
  it("gives the season's picture for the scheme and the season's quotes", () => {
    const winter = computeScene(day(7), "light", sydney);
    expect(winter.season).toBe("winter");
    expect(winter.url).toBe(sceneBackgrounds.light.winter);
    expect(sceneQuotes().pine.map((q) => q.text)).toContain(winter.quote);

    const night = computeScene(day(7), "dark", sydney);
    expect(night.url).toBe(sceneBackgrounds.dark.winter);
    expect(night.quote).toBe(winter.quote);
    expect(computeScene(day(7), "light", null).season).toBe("summer");
  });

  it("has eight distinct pictures, night ones apart from day ones", () => {
    const urls = [...Object.values(sceneBackgrounds.light), ...Object.values(sceneBackgrounds.dark)];
    expect(new Set(urls).size).toBe(8);
    for (const url of Object.values(sceneBackgrounds.dark)) expect(url).toMatch(/-dark\.webp$/);
  });
});
