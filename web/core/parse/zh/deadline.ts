// Deadline markers: "之前", "以前" or "前" right after a day or time phrase make it a deadline.

import { charClass, deadlineExclusions, deadlineMarkers, lit } from "./constants";
import { cutAt, matchAt } from "./text";

// The exclusions guard the bare "前" only (前台, 前天 are words); "之前" and "以前" are whole
// markers, so "周五之前提交" is a deadline even though "前提" is a word.
const markers = deadlineMarkers.map((m) => (m === "前" ? `前(?!${charClass(deadlineExclusions)})` : lit(m)));
const deadlineAt = new RegExp(`\\s*(?:${markers.join("|")})`, "uy");

/** Cuts a deadline marker found right at index; tells whether there was one. */
export function takeDeadlineMarker(text: string, index: number): { text: string; found: boolean } {
  const m = matchAt(text, index, deadlineAt);
  return m === null ? { text, found: false } : { text: cutAt(text, index, m[0].length), found: true };
}
