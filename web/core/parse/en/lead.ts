// Early warning: "10 min early", "an hour before", ", remind me 30 minutes before". Only a
// phrase that ends the line (or a clause of it) counts, so "30 minutes before the game" is
// left alone.

import { normalizeLeadMin } from "../../model";
import { QTY, WE, WS, parseEnNumber, lazyPattern } from "./patterns";

const HOUR_UNIT = "(?:hours?|hrs?|h)(?!\\p{L})";
const MINUTE_UNIT = `(?:minutes?|mins?|m)${WE}`;

const AMOUNT =
  `(?:(${WS}half\\s+an?\\s+hour${WE})` +
  `|(${WS}(?:an?|one)\\s+hour\\s+and\\s+a\\s+half${WE})` +
  `|(${WS}(?:an?\\s+)?quarter\\s+(?:of\\s+)?an?\\s+hour${WE})` +
  `|(${QTY})\\s*${HOUR_UNIT}(?:\\s*(?:and\\s+)?(${QTY})\\s*${MINUTE_UNIT})?` +
  `|(${QTY})\\s*${MINUTE_UNIT})`;

const leadPhrase = lazyPattern(
  `(?:,\\s*)?(?:${WS}remind\\s+me\\s+)?${AMOUNT}\\s+(?:early|earlier|before|ahead|in\\s+advance)${WE}\\s*(?=$|[,;.!?])`,
);

/** Minutes as a whole number when the reading is exact; fractions stay fractions. */
function wholeIfExact(value: number): number {
  const rounded = Math.round(value);
  return Math.abs(value - rounded) < 1e-9 ? rounded : value;
}

function amountMinutes(m: RegExpExecArray): number | null {
  if (m[1] !== undefined) return 30;
  if (m[2] !== undefined) return 90;
  if (m[3] !== undefined) return 15;
  if (m[4] !== undefined) {
    const hours = parseEnNumber(m[4]);
    const minutes = m[5] === undefined ? 0 : parseEnNumber(m[5]);
    return hours === null || minutes === null ? null : wholeIfExact(hours * 60 + minutes);
  }
  return parseEnNumber(m[6] ?? "");
}

/** The lead time in minutes and the text without its phrase, or null when there is none. */
// Every lead phrase holds one of these words; most lines hold none of them.
const leadWord = /early|before|ahead|advance/iu;

export function takeEnLeadTime(text: string): { minutes: number; rest: string } | null {
  if (!leadWord.test(text)) return null;
  leadPhrase().lastIndex = 0;
  const m = leadPhrase().exec(text);
  if (m === null) return null;
  const minutes = normalizeLeadMin(amountMinutes(m));
  if (minutes === 0) return null;
  return { minutes, rest: text.slice(0, m.index) + " " + text.slice(m.index + m[0].length) };
}
