// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from "vitest";
import { fontAnswerMs, fontFamilyNames, fontStyleText, settleFontFamilies } from "./fonts";

const variable = (text: string, name: string): string | undefined => new RegExp(`${name}: ([^;]*);`).exec(text)?.[1];

describe("font lists", () => {
  it("ask the host only about named families, each once", () => {
    expect(fontFamilyNames).toContain("PingFang SC");
    expect(fontFamilyNames).not.toContain("system-ui");
    expect(fontFamilyNames).not.toContain("sans-serif");
    expect(new Set(fontFamilyNames).size).toBe(fontFamilyNames.length);
  });

  it("keep their order and the generic families, and leave out what is missing", () => {
    const all = fontStyleText();
    expect(variable(all, "--font-ui")).toBe('-apple-system, BlinkMacSystemFont, "PingFang SC", "Helvetica Neue", system-ui, Cantarell, "Noto Sans", "DejaVu Sans", "Noto Sans CJK SC", sans-serif');
    const cut = fontStyleText(new Set(["Noto Sans CJK SC", "DejaVu Sans"]));
    expect(variable(cut, "--font-ui")).toBe('system-ui, "DejaVu Sans", "Noto Sans CJK SC", sans-serif');
    expect(variable(cut, "--font-ui-zh")).toBe('system-ui, "Noto Sans CJK SC", sans-serif');
    expect(variable(cut, "--font-mono")).toBe("ui-monospace, monospace");
  });
});

describe("settleFontFamilies", () => {
  afterEach(() => {
    document.head.innerHTML = "";
    vi.useRealTimers();
  });

  const styles = () => [...document.head.querySelectorAll("style")].map((s) => s.textContent ?? "");

  it("installs the cut lists after the theme's whole ones", async () => {
    document.head.innerHTML = `<style>${fontStyleText()}</style>`;
    const asked: (readonly string[])[] = [];
    await settleFontFamilies(document, async (families) => {
      asked.push(families);
      return ["DejaVu Sans"];
    });
    expect(asked).toEqual([fontFamilyNames]);
    expect(styles()).toHaveLength(2);
    expect(variable(styles()[1]!, "--font-ui")).toBe('system-ui, "DejaVu Sans", sans-serif');
  });

  it.each([
    ["a failed call", () => Promise.reject(new Error("no bridge"))],
    ["an answer that is not a list of names", async () => ["DejaVu Sans", 3]],
    ["an answer that is not a list", async () => ({ families: [] })],
  ])("keeps the whole lists after %s", async (_name, ask) => {
    await settleFontFamilies(document, ask);
    expect(styles()).toEqual([]);
  });

  it("keeps the whole lists when the host is too slow, without waiting for it", async () => {
    vi.useFakeTimers();
    let answer: (value: unknown) => void = () => {};
    const settled = settleFontFamilies(document, () => new Promise((resolve) => (answer = resolve)));
    await vi.advanceTimersByTimeAsync(fontAnswerMs);
    await settled;
    answer(["DejaVu Sans"]);
    await Promise.resolve();
    expect(styles()).toEqual([]);
  });
});
