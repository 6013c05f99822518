// Deadline markers: "之前", "以前" or "前" right after a day or time phrase make it a deadline.

import { anyOf, charClass, deadlineExclusions, deadlineMarkers } from "./constants";
import { cutAt, matchAt } from "./text";

const deadlineAt = new RegExp(`\\s*${anyOf(deadlineMarkers)}(?!${charClass(deadlineExclusions)})`, "uy");

/** Cuts a deadline marker found right at index; tells whether there was one. */
export function takeDeadlineMarker(text: string, index: number): { text: string; found: boolean } {
  const m = matchAt(text, index, deadlineAt);
  return m === null ? { text, found: false } : { text: cutAt(text, index, m[0].length), found: true };
}
