import { describe, expect, it } from "vitest";
import { computeLayout, isSidebarCollapsed, toggleSidebarPreference, type SidebarPreference } from "./layout";

describe("computeLayout", () => {
  // width, preference, mode, sidebar width, list [left, width], detail [left, width]
  it.each<[number, SidebarPreference, string, number, [number, number], [number, number]]>([
    [1000, "auto", "three", 60, [82, 482], [576, 414]],
    [1200, "auto", "three", 232, [254, 482], [748, 442]],
    [800, "auto", "drawer", 60, [82, 708], [350, 440]],
    [680, "auto", "drawer", 60, [82, 588], [230, 440]],
    [1099, "auto", "three", 60, [82, 482], [576, 513]],
    [1100, "auto", "three", 232, [254, 482], [748, 342]],
    [859, "auto", "drawer", 60, [82, 767], [409, 440]],
    [860, "auto", "three", 60, [82, 436], [530, 320]],
    // The list never narrows below 340 in three panes; the detail takes what is left.
    [860, "open", "three", 232, [254, 340], [606, 244]],
    [700, "open", "drawer", 232, [254, 436], [250, 440]],
    // A drawer never covers the collapsed sidebar: at most the width minus edges and 60.
    [400, "auto", "drawer", 60, [82, 308], [70, 320]],
    [50, "auto", "drawer", 60, [82, 0], [40, 0]],
    [1600, "closed", "three", 60, [82, 482], [576, 1014]],
  ])("width %i, %s", (width, pref, mode, sidebarWidth, [listLeft, listWidth], [detailLeft, detailWidth]) => {
    const layout = computeLayout(width, pref);
    expect(layout.mode).toBe(mode);
    expect(layout.sidebar).toEqual({ left: 10, width: sidebarWidth });
    expect(layout.collapsed).toBe(sidebarWidth === 60);
    expect(layout.list).toEqual({ left: listLeft, width: listWidth });
    expect(layout.detail).toEqual({ left: detailLeft, width: detailWidth });
    if (mode === "drawer") expect(layout.merged).toEqual(layout.list);
    else expect(layout.merged).toEqual({ left: listLeft, width: detailLeft + detailWidth - listLeft });
  });
});

describe("sidebar preference", () => {
  it.each<[SidebarPreference, number, boolean]>([
    ["auto", 1099, true],
    ["auto", 1100, false],
    ["open", 700, false],
    ["closed", 1600, true],
  ])("%s at %i collapses: %s", (pref, width, collapsed) => {
    expect(isSidebarCollapsed(pref, width)).toBe(collapsed);
  });

  it.each<[number, SidebarPreference[]]>([
    // Wide: "auto" is expanded, so the first toggle collapses for good, the second returns to auto.
    [1200, ["auto", "closed", "auto"]],
    // Narrow: "auto" is collapsed, so the first toggle opens, the second returns to auto.
    [1000, ["auto", "open", "auto"]],
  ])("toggling twice at %i", (width, chain) => {
    for (let i = 1; i < chain.length; i++) {
      const next = toggleSidebarPreference(chain[i - 1]!, width);
      expect(next).toBe(chain[i]);
      expect(isSidebarCollapsed(next, width)).toBe(!isSidebarCollapsed(chain[i - 1]!, width));
    }
  });

  it("a preference set at one width that matches auto at another width still flips the state", () => {
    // "open" chosen narrow, then the window grows past the breakpoint: collapsing gives "closed".
    expect(toggleSidebarPreference("open", 1300)).toBe("closed");
    // "closed" chosen wide, then the window shrinks: expanding gives "open".
    expect(toggleSidebarPreference("closed", 900)).toBe("open");
  });
});
