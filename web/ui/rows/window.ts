// Windowing of long lists: with thousands of rows only those near the visible part of the
// scroller are in the document. Rows have fixed heights (one line, or two with the meta line),
// so every offset is known without measuring, and the hidden rows become two spacers per card.

/** Above this many rows the list renders only a window; short lists keep every row. */
export const windowFrom = 200;
/** Rows kept above and below the visible part, in pixels, so arrows and fast scrolls land on drawn rows. */
export const overscanPx = 800;

export const rowHeight = 52;
export const rowMetaHeight = 64;
export const headHeight = 30;
export const sectionGap = 22;

export interface SectionBox {
  /** Top of the card's first row, from the top of the list. */
  rowsTop: number;
  /** Each row's top inside the card, and one more entry for the card's end. */
  offsets: number[];
}

export function layoutSections(rowHeights: readonly (readonly number[])[]): SectionBox[] {
  let top = 0;
  return rowHeights.map((heights, index) => {
    if (index > 0) top += sectionGap;
    const rowsTop = top + headHeight;
    const offsets = [0];
    let y = 0;
    for (const h of heights) {
      y += h;
      offsets.push(y);
    }
    top = rowsTop + y;
    return { rowsTop, offsets };
  });
}

/** First index whose end lies below y. */
function firstEndingAfter(offsets: readonly number[], y: number): number {
  let lo = 0;
  let hi = offsets.length - 1;
  while (lo < hi) {
    const mid = (lo + hi) >> 1;
    if ((offsets[mid + 1] ?? Infinity) <= y) lo = mid + 1;
    else hi = mid;
  }
  return lo;
}

export interface RowRange {
  start: number;
  end: number;
  before: number;
  after: number;
}

/** The rows of one card that meet [top, bottom) (list coordinates), with the spacer heights. */
export function rowRange(box: SectionBox, top: number, bottom: number): RowRange {
  const count = box.offsets.length - 1;
  const total = box.offsets[count] ?? 0;
  const from = top - box.rowsTop;
  const to = bottom - box.rowsTop;
  if (count === 0 || to <= 0 || from >= total) return { start: 0, end: 0, before: 0, after: total };
  const start = from <= 0 ? 0 : firstEndingAfter(box.offsets, from);
  let end = firstEndingAfter(box.offsets, to) + 1;
  if (end > count) end = count;
  const before = box.offsets[start] ?? 0;
  return { start, end, before, after: total - (box.offsets[end] ?? total) };
}
