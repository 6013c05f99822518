// Shared by the parser tests: readable expectations and the field rules every result keeps.

import { expect } from "vitest";
import { codePointLength, normalizeLeadMin } from "../model";
import type { ParseResult } from "./types";

/** A local date-time; months are 1-based as people write them. */
export function at(year: number, month: number, day: number, hour = 0, minute = 0): Date {
  return new Date(year, month - 1, day, hour, minute, 0, 0);
}

/** "2026-03-04 15:00" in local time, so expectations read the same in every zone. */
export function localText(d: Date | null): string | null {
  if (d === null) return null;
  const p = (n: number, w = 2): string => String(n).padStart(w, "0");
  const secs = d.getSeconds() !== 0 || d.getMilliseconds() !== 0 ? `:${p(d.getSeconds())}.${p(d.getMilliseconds(), 3)}` : "";
  return `${p(d.getFullYear(), 4)}-${p(d.getMonth() + 1)}-${p(d.getDate())} ${p(d.getHours())}:${p(d.getMinutes())}${secs}`;
}

/** The fields of a result in comparable form: fireAt as local text. */
export type Readable = Omit<ParseResult, "fireAt"> & { fireAt: string | null };

export function readable(r: ParseResult): Readable {
  return { ...r, fireAt: localText(r.fireAt) };
}

/** Checks the expected fields only; the rest of the result may be anything the rules allow. */
export function expectFields(result: ParseResult, expected: Partial<Readable>): void {
  const actual = readable(result) as unknown as Record<string, unknown>;
  const picked: Record<string, unknown> = {};
  for (const key of Object.keys(expected)) picked[key] = actual[key];
  expect(picked).toEqual(expected);
}

/** The field rules of a parse result, as the header of types.ts states them. */
export function expectFieldRules(r: ParseResult, input: string): void {
  const keys = ["title", "fireAt", "timeOfDay", "recurrence", "confidence", "dateOnly", "durationMin", "place", "leadMin"];
  expect(Object.keys(r)).toEqual(keys);
  expect(r.title).toBe(r.title.trim());
  if (input.trim() !== "") expect(r.title).not.toBe("");
  if (r.fireAt !== null) expect(Number.isFinite(r.fireAt.getTime())).toBe(true);
  if (r.recurrence !== null && r.fireAt !== null) expect(r.timeOfDay).toBeNull();
  if (r.timeOfDay !== null) {
    expect(Number.isInteger(r.timeOfDay.hour) && r.timeOfDay.hour >= 0 && r.timeOfDay.hour <= 29).toBe(true);
    expect(Number.isInteger(r.timeOfDay.minute) && r.timeOfDay.minute >= 0 && r.timeOfDay.minute <= 59).toBe(true);
  }
  const rule = r.recurrence;
  if (rule !== null) {
    if (rule.freq === "weekly") {
      expect(rule.weekdays.length).toBeGreaterThan(0);
      expect([...new Set(rule.weekdays)].sort((a, b) => a - b)).toEqual(rule.weekdays);
      for (const d of rule.weekdays) expect(d >= 1 && d <= 7).toBe(true);
    }
    if (rule.freq === "everyNDays") expect(Number.isInteger(rule.n) && rule.n >= 2).toBe(true);
    if (rule.freq === "monthlyDay") expect(Number.isInteger(rule.day) && rule.day >= 1 && rule.day <= 31).toBe(true);
  }
  expect(r.confidence === "none").toBe(r.fireAt === null && r.recurrence === null);
  if (r.dateOnly) {
    expect(r.fireAt).not.toBeNull();
    expect(r.recurrence).toBeNull();
    expect(r.timeOfDay).toBeNull();
  }
  if (r.durationMin !== null) {
    expect(r.timeOfDay).not.toBeNull();
    expect(Number.isInteger(r.durationMin) && r.durationMin >= 1 && r.durationMin <= 1439).toBe(true);
  }
  if (r.place !== null) {
    const n = codePointLength(r.place);
    expect(n >= 2 && n <= 40).toBe(true);
    expect(r.title.includes(r.place)).toBe(true);
  }
  expect(normalizeLeadMin(r.leadMin)).toBe(r.leadMin);
  if (r.leadMin > 0) expect(r.timeOfDay).not.toBeNull();
}
