import { describe, expect, it } from "vitest";
import { setLanguage } from "../locale";
import { nativeTexts } from "./texts";

describe("nativeTexts", () => {
  it("has the same keys in both columns and uses the typographic apostrophe in English", () => {
    setLanguage("zh");
    const zh = nativeTexts();
    setLanguage("en");
    const en = nativeTexts();
    expect(Object.keys(en)).toEqual(Object.keys(zh));
    expect(en.notString("x")).toBe("x didn\u2019t return a string");
    expect(zh.unparsable("x")).toBe("x 返回值无法解析");
    expect(Object.values(en).some((v) => typeof v === "string" && v.includes("'"))).toBe(false);
  });
});
