import fc from "fast-check";
import { afterEach, describe, expect, it } from "vitest";
import { setRegion } from "../../../locale";
import { expectFieldRules } from "../testing";
import { parseEnglish } from "./index";

// Words and marks every step reacts to, so random lines reach deep into the pipeline.
const vocabulary = [
  "remind me to", "please", "set an alarm for", "don't forget", "every", "each", "other", "daily", "weekly",
  "biweekly", "monthly", "weekends", "weekday", "business day", "day", "days", "week", "weeks", "fortnight",
  "month", "months", "in", "an hour and a half", "half", "quarter", "of", "an", "a", "a couple of", "hours",
  "hr", "h", "m", "min", "minutes", "seconds", "from now", "later", "tomorrow", "tmrw", "today", "tonight",
  "the", "day after", "weekend", "next", "this", "coming", "end of", "eow", "eom", "by", "before", "due",
  "until", "on", "monday", "tue", "wed", "sun", "sat", "fridays", "mon-fri", "first", "last", "jan", "may",
  "sept", "december", "christmas", "eve", "new year's", "halloween", "st", "nd", "rd", "th", "at", "@",
  "around", "between", "and", "to", "till", "-", "–", "~", "am", "pm", "a.m.", "noon", "midnight", "lunch",
  "after work", "eod", "first thing", "before bed", "morning", "evening", "night", "arvo", "o'clock", "ish",
  "past", "hrs", "early", "ahead", "in advance", "remind me", "Main St", "look", "drive", "go", "Green",
  "Park", "Mum's", "&", ",", ";", ".", ":", "/", "'", "’", "!", "?", " ", "\u00a0", "😀", "lemon", "often",
];

const piece = fc.oneof(
  fc.constantFrom(...vocabulary),
  fc.integer({ min: 0, max: 99999 }).map(String),
  fc.string({ unit: "grapheme", maxLength: 4 }),
  fc.string({ unit: fc.constantFrom(..."0123456789:/.- "), maxLength: 8 }),
);
const line = fc.array(piece, { maxLength: 60 }).map((parts) => parts.join(" "));
const moment = fc.date({ min: new Date(2000, 0, 1), max: new Date(2090, 11, 31), noInvalidDate: true });
const region = fc.constantFrom(null, "US", "GB");

afterEach(() => setRegion(null));

describe("parsing any English line", () => {
  it("never throws, leaves now alone and keeps every field rule", () => {
    fc.assert(
      fc.property(line, moment, region, (text, now, r) => {
        setRegion(r);
        const before = now.getTime();
        expectFieldRules(parseEnglish(text, now), text);
        expect(now.getTime()).toBe(before);
      }),
      { numRuns: 1500 },
    );
  });
});
