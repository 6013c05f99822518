import { describe, expect, it } from "vitest";
import { darkPalette, lightPalette, paletteVariables, shadowValue, themeStyleText } from "./theme";

describe("palettes as style variables", () => {
  it("names every key in kebab case, in table order, ending with the shadow", () => {
    const names = paletteVariables(lightPalette).map((line) => line.slice(0, line.indexOf(":")));
    expect(names.slice(0, 3)).toEqual(["--bg", "--card", "--text"]);
    expect(names).toContain("--accent-ink");
    expect(names).toContain("--on-scene-ink");
    expect(new Set(names).size).toBe(names.length);
    // The dark blocks override every light variable, none left over from the light scheme.
    expect(paletteVariables(darkPalette).map((line) => line.slice(0, line.indexOf(":")))).toEqual(names);
    expect(names.at(-1)).toBe("--shadow-float");
  });

  it("writes the shadow's opacity as two lower-case hex digits", () => {
    expect(shadowValue(lightPalette.shadowFloat)).toBe("0 4px 32px #3A2A0014");
    expect(shadowValue(darkPalette.shadowFloat)).toBe("0 4px 32px #00000000");
  });

  it("emits the four blocks in order with the radii on :root", () => {
    const css = themeStyleText();
    const order = [":root {", "@media (prefers-color-scheme: dark)", "[data-scheme='light']", "[data-scheme='dark']"].map((s) =>
      css.indexOf(s),
    );
    expect(order.every((i) => i >= 0)).toBe(true);
    expect([...order].sort((a, b) => a - b)).toEqual(order);
    expect(css).toContain("--r-sm: 10px; --r-md: 14px; --r-lg: 18px; --r-xl: 28px; --r-full: 999px;");
    expect(css).toMatch(/\[data-scheme='dark'\] \{ color-scheme: dark; --bg: #0F1220;/);
  });
});
