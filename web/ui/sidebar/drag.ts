// Reordering lists by dragging: when a press becomes a drag, where the dragged list would land,
// and where the drop line goes. Pure, so the rules are tested without a layout engine.

/** A press must move this far before it becomes a drag; anything less is a click. */
export const dragThresholdPx = 4;

/** The pitch used when no list row is rendered to measure. */
export const fallbackRowPitch = 36;

export interface ListDrag {
  from: number;
  to: number;
  startY: number;
  offset: number;
  active: boolean;
}

/** A press on a list starts tracking only with no inline editor open and at least two lists. */
export function startListDrag(index: number, y: number, listCount: number, editorOpen: boolean): ListDrag | null {
  if (editorOpen || listCount < 2) return null;
  return { from: index, to: index, startY: y, offset: 0, active: false };
}

/** The drag after a pointer move to `y`; `pitch` is the distance between two list rows. */
export function moveListDrag(drag: ListDrag, y: number, pitch: number, listCount: number): ListDrag {
  const offset = y - drag.startY;
  if (!drag.active && Math.abs(offset) < dragThresholdPx) return { ...drag, offset };
  const step = pitch > 0 ? Math.round(offset / pitch) : 0;
  const to = Math.min(listCount - 1, Math.max(0, drag.from + step));
  return { ...drag, offset, to, active: true };
}

/** The row pitch: the distance between the tops of the first two list rows. */
export function rowPitch(tops: readonly number[], firstHeight: number | null): number {
  if (tops.length >= 2) return tops[1]! - tops[0]!;
  if (tops.length === 1 && firstHeight !== null) return firstHeight + 2;
  return fallbackRowPitch;
}

/** Where the drop line sits relative to the target row: none while the target is the start. */
export function dropLineSide(drag: ListDrag): "below" | "above" | null {
  if (!drag.active || drag.to === drag.from) return null;
  return drag.to > drag.from ? "below" : "above";
}
