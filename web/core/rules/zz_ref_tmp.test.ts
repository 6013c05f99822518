import fc from "fast-check";
import { expect, it } from "vitest";
import { nextCustomFireTime, periodCandidates } from "./custom";
import { atTimeOfDay, midnightOf, civilFromDay, weekStartOf, dayFromCivil } from "./calendar";
import type { CustomRecurrenceRule } from "./types";

// literal reference
function ref(rule: CustomRecurrenceRule, now: number, tod: { hour: number; minute: number }, anchor: number): number | null {
  const startDay = midnightOf(anchor);
  const first = atTimeOfDay(startDay, tod);
  const until = rule.end && "until" in rule.end ? rule.end.until : null;
  const count = rule.end && "count" in rule.end ? rule.end.count : null;
  const past = (t: number, k: number) => (until !== null && t > until) || (count !== null && k > count);
  if (past(first, 1)) return null;
  if (first > now) return first;
  let k = 1;
  let p0 = 0;
  if (count === null && now > first) {
    const s = civilFromDay(startDay); const nd = midnightOf(now); const n = civilFromDay(nd);
    let r = 0;
    const ws = rule.weekStart ?? 1;
    if (rule.unit === "day") r = nd - startDay;
    if (rule.unit === "week") r = Math.floor((nd - weekStartOf(startDay, ws)) / 7);
    if (rule.unit === "month") r = 12 * (n.year - s.year) + n.month - s.month;
    if (rule.unit === "year") r = n.year - s.year;
    p0 = Math.max(0, Math.floor(r / rule.interval) - 1);
  }
  for (let p = p0; p < p0 + 4000; p++) {
    for (const d of periodCandidates(rule, startDay, p)) {
      const t = atTimeOfDay(d, tod);
      if (t <= first) continue;
      k++;
      if (past(t, k)) return null;
      if (t > now) return t;
    }
    if (until !== null) {
      const kk = (p + 1) * rule.interval; const s = civilFromDay(startDay);
      const ws = rule.weekStart ?? 1;
      const ps = rule.unit === "day" ? startDay + kk : rule.unit === "week" ? weekStartOf(startDay, ws) + 7 * kk : rule.unit === "month" ? dayFromCivil(s.year, s.month + kk, 1) : dayFromCivil(s.year + kk, 1, 1);
      if (atTimeOfDay(ps, { hour: 0, minute: 0 }) > until) return null;
    }
  }
  return null;
}

const T0 = new Date(2020, 0, 1).getTime();
const DAY = 86400000;
it("matches literal reference", () => {
  const arb = fc.record({
    unit: fc.constantFrom("day", "week", "month", "year" as const),
    interval: fc.integer({ min: 1, max: 5 }),
    weekdays: fc.option(fc.array(fc.record({ day: fc.integer({ min: 1, max: 7 }), nth: fc.integer({ min: -5, max: 5 }) }), { minLength: 1, maxLength: 3 }), { nil: undefined }),
    monthDays: fc.option(fc.array(fc.integer({ min: -31, max: 31 }).filter((v) => v !== 0), { minLength: 1, maxLength: 3 }), { nil: undefined }),
    months: fc.option(fc.array(fc.integer({ min: 1, max: 12 }), { minLength: 1, maxLength: 3 }), { nil: undefined }),
    setPositions: fc.option(fc.array(fc.integer({ min: -5, max: 5 }).filter((v) => v !== 0), { minLength: 1, maxLength: 2 }), { nil: undefined }),
    weekStart: fc.option(fc.integer({ min: 1, max: 7 }), { nil: undefined }),
    end: fc.option(fc.oneof(fc.record({ count: fc.integer({ min: 1, max: 60 }) }), fc.integer({ min: 0, max: 3000 }).map((d) => ({ until: T0 + d * DAY + 9 * 3600000 }))), { nil: undefined }),
  });
  fc.assert(fc.property(arb, fc.integer({ min: 0, max: 2000 }), fc.integer({ min: 0, max: 3000 }), fc.integer({ min: 0, max: 47 }), fc.integer({ min: 0, max: 59 }), (r, a, n, h, m) => {
    const rule: CustomRecurrenceRule = { freq: "custom", unit: r.unit, interval: r.interval };
    for (const k of ["weekdays", "monthDays", "months", "setPositions", "weekStart", "end"] as const) if (r[k] !== undefined) (rule as any)[k] = r[k];
    const anchor = T0 + a * DAY + 5 * 3600000;
    const now = T0 + n * DAY + 13 * 3600000 + 17 * 60000;
    const tod = { hour: h, minute: m };
    expect(nextCustomFireTime(rule, now, tod, anchor)).toBe(ref(rule, now, tod, anchor));
  }), { numRuns: 3000 });
});
