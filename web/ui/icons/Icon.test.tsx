import { readFile } from "node:fs/promises";
import { join } from "node:path";
import { renderToStaticMarkup } from "react-dom/server";
import { describe, expect, it } from "vitest";
import { glyphOf, iconNames as generatorNames, tableSource } from "./generate.mjs";
import { hasIcon, Icon, iconNames, iconTable } from "./Icon";

describe("Icon", () => {
  it("draws the glyph in a box of the given size, hidden from assistive technology", () => {
    const html = renderToStaticMarkup(<Icon name="add" />);
    expect(html).toMatch(
      /^<span class="icon" style="display:inline-flex;flex-shrink:0;width:16px;height:16px" aria-hidden="true"><svg /,
    );
    expect(html).toContain('viewBox="0 0 512 512"');
    expect(html).toContain('fill="currentColor"');
    expect(html).toContain(iconTable.add.markup);
  });

  it("names itself when it has a title", () => {
    const html = renderToStaticMarkup(<Icon name="trash-outline" size={14} title={'Delete "all" <now>'} />);
    expect(html).toContain('style="display:inline-flex;flex-shrink:0;width:14px;height:14px"');
    expect(html).toContain('role="img" aria-label="Delete &quot;all&quot; &lt;now&gt;" title="Delete &quot;all&quot; &lt;now&gt;"');
    expect(html).not.toMatch(/<span[^>]*aria-hidden/);
  });

  it.each(["no-such-icon", "__proto__", "constructor", "toString", "<svg onload=alert(1)>", ""])(
    "draws nothing for the unknown name %j",
    (name) => {
      expect(hasIcon(name)).toBe(false);
      expect(renderToStaticMarkup(<Icon name={name} />)).toBe("");
    },
  );
});

describe("icon table", () => {
  it("is what the generator makes of the installed package", async () => {
    const folder = join(import.meta.dirname, "..", "..", "node_modules", "ionicons", "dist", "svg");
    const glyphs = [];
    for (const name of generatorNames) {
      glyphs.push({ name, ...glyphOf(name, await readFile(join(folder, `${name}.svg`), "utf8")) });
    }
    const committed = await readFile(join(import.meta.dirname, "icon-table.generated.ts"), "utf8");
    expect(committed).toBe(tableSource(glyphs));
    expect(iconNames).toEqual(generatorNames);
  });
});

describe("generator checks", () => {
  const svg = (inner: string) => `<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 512 512" class="ionicon">${inner}</svg>`;

  it("keeps plain shapes", () => {
    const inner = '<circle cx="256" cy="256" r="48"/><g transform="rotate(45)"><path d="M1 2" fill="none"/></g>';
    expect(glyphOf("ok", svg(inner))).toEqual({ viewBox: "0 0 512 512", markup: inner });
  });

  it.each([
    ["a script", "<script>alert(1)</script>"],
    ["an event handler", '<path d="M1 2" onload="alert(1)"/>'],
    ["a link", '<a href="https://example.com"><path d="M1 2"/></a>'],
    ["an external image", '<image href="https://example.com/x.png"/>'],
    ["a style sheet", "<style>*{}</style>"],
    ["a value breaking out of its quotes", '<path d="M1 2"/ ><path d="x" fill="a&quot;"/>'],
    ["loose text", 'hello<path d="M1 2"/>'],
  ])("refuses %s", (_name, inner) => {
    expect(() => glyphOf("bad", svg(inner))).toThrow();
  });

  it("refuses a file that is not one SVG element", () => {
    expect(() => glyphOf("bad", '<html><svg viewBox="0 0 1 1"></svg></html>')).toThrow();
  });
});
