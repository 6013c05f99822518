// Title cleaning: what is left of the line once every recognised phrase is cut out.

import { cutPolitenessPrefix } from "./prefix";
import { titleEdgeChars, titleFinalEdgeChars, trailingReminderPhrases } from "./constants";
import { stripEdges } from "./text";

const reminderSeparators = new Set(["，", ",", "、"]);

/** Cuts "…，提醒我" / "…别忘了" at the very end, with the separators before it. */
function cutTrailingReminder(text: string): string {
  const phrase = trailingReminderPhrases.find((p) => text.endsWith(p));
  if (phrase === undefined) return text;
  const cps = [...text.slice(0, text.length - phrase.length)];
  let end = cps.length;
  while (end > 0 && (reminderSeparators.has(cps[end - 1] as string) || /\s/u.test(cps[end - 1] as string))) end--;
  return cps.slice(0, end).join("");
}

export function cleanTitle(text: string): string {
  let title = stripEdges(text, titleEdgeChars, true);
  title = cutPolitenessPrefix(title);
  title = cutTrailingReminder(title);
  return stripEdges(title, titleFinalEdgeChars, true).trim();
}
