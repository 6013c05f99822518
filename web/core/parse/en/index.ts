import type { ParseResult } from "../types";

export function parseEnglish(text: string, _now: Date): ParseResult {
  return {
    title: text.trim(),
    fireAt: null,
    timeOfDay: null,
    recurrence: null,
    confidence: "none",
    dateOnly: false,
    durationMin: null,
    place: null,
    leadMin: 0,
  };
}
