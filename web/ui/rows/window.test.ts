import { describe, expect, it } from "vitest";
import { headHeight, layoutSections, rowRange, sectionGap } from "./window";

describe("windowing", () => {
  // Two sections: five rows of 50, then three rows of 60.
  const boxes = layoutSections([[50, 50, 50, 50, 50], [60, 60, 60]]);

  it("places each card under its heading, sections one gap apart", () => {
    expect(boxes[0]).toEqual({ rowsTop: headHeight, offsets: [0, 50, 100, 150, 200, 250] });
    expect(boxes[1]?.rowsTop).toBe(headHeight + 250 + sectionGap + headHeight);
  });

  it.each([
    ["the whole first card", 0, 1000, 0, { start: 0, end: 5, before: 0, after: 0 }],
    ["a slice in the middle", headHeight + 75, headHeight + 160, 0, { start: 1, end: 4, before: 50, after: 50 }],
    ["a range above the card", -500, 0, 0, { start: 0, end: 0, before: 0, after: 250 }],
    ["a range below the card", 5000, 6000, 0, { start: 0, end: 0, before: 0, after: 250 }],
    ["the start of the second card", 0, headHeight * 2 + 250 + sectionGap + 10, 1, { start: 0, end: 1, before: 0, after: 120 }],
  ])("%s", (_, top, bottom, index, expected) => {
    const box = boxes[index];
    if (box === undefined) throw new Error("no box");
    expect(rowRange(box, top, bottom)).toEqual(expected);
  });

  it("an empty card draws nothing", () => {
    const [box] = layoutSections([[]]);
    if (box === undefined) throw new Error("no box");
    expect(rowRange(box, 0, 1000)).toEqual({ start: 0, end: 0, before: 0, after: 0 });
  });
});
