import fc from "fast-check";
import { expect, it } from "vitest";
import { nextSimpleFireTime } from "./simple";
import { isWorkingDay } from "./holidays";
import type { SimpleRecurrenceRule } from "./types";

function at(d: Date, h: number, m: number) { return new Date(d.getFullYear(), d.getMonth(), d.getDate(), h, m, 0, 0); }
let H=0,M=0;
function next(d: Date) { const x = new Date(d.getFullYear(), d.getMonth(), d.getDate(), 12); return new Date(x.getFullYear(), x.getMonth(), x.getDate() + 1, H, M); }
function mid(d: Date) { return new Date(d.getFullYear(), d.getMonth(), d.getDate()).getTime(); }
function matches(rule: SimpleRecurrenceRule, day: Date, anchor: Date): boolean {
  const w = ((day.getDay() + 6) % 7) + 1;
  switch (rule.freq) {
    case "daily": return true;
    case "weekly": return rule.weekdays.includes(w);
    case "workday": return isWorkingDay(day);
    case "everyNDays": { const d = Math.round((mid(day) - mid(anchor)) / 86400000); return d > 0 && d % rule.n === 0; }
    case "monthlyDay": { const len = new Date(day.getFullYear(), day.getMonth() + 1, 0).getDate(); return day.getDate() === Math.min(rule.day, len); }
  }
}
function ref(rule: SimpleRecurrenceRule, now: number, h: number, m: number, anchor?: number): number {
  H=h;M=m; let c = at(new Date(now), h, m);
  if (!(c.getTime() > now)) c = next(c);
  const a = new Date(anchor ?? now);
  for (let i = 0; i < 366; i++) { if (matches(rule, c, a)) return c.getTime(); c = next(c); }
  return c.getTime();
}
const T0 = new Date(2025, 9, 1).getTime();
it("simple matches literal", () => {
  const rule = fc.oneof(
    fc.constant({ freq: "daily" } as SimpleRecurrenceRule),
    fc.constant({ freq: "workday" } as SimpleRecurrenceRule),
    fc.uniqueArray(fc.integer({ min: 1, max: 7 }), { minLength: 1, maxLength: 3 }).map((w) => ({ freq: "weekly", weekdays: w }) as SimpleRecurrenceRule),
    fc.integer({ min: 1, max: 60 }).map((n) => ({ freq: "everyNDays", n }) as SimpleRecurrenceRule),
    fc.integer({ min: 1, max: 31 }).map((day) => ({ freq: "monthlyDay", day }) as SimpleRecurrenceRule),
  );
  fc.assert(fc.property(rule, fc.integer({ min: 0, max: 30 * 24 * 4 }), fc.integer({ min: 0, max: 23 }), fc.integer({ min: 0, max: 59 }), fc.option(fc.integer({ min: -300, max: 250 }), { nil: undefined }), (r, q, h, m, a) => {
    const now = T0 + q * 15 * 60000;
    const anchor = a === undefined ? undefined : new Date(2025, 9, 1 + a, 9, 30).getTime();
    expect(nextSimpleFireTime(r, now, { hour: h, minute: m }, anchor)).toBe(ref(r, now, h, m, anchor));
  }), { numRuns: 5000 });
});
