// How to run: cd web && npx vitest bench --run ../bench/rules
//
// nextFireTime for the costly rule shapes beside a simple daily rule. Besides vitest's table
// it prints, per shape, calls per second and the worst single call over a fixed sweep of
// "now" values (each call starts from a different day, as a running app's calls do).

import { bench, describe } from "vitest";
import { nextFireTime } from "../../web/core/rules/index";
import type { RecurrenceRule, TimeOfDay } from "../../web/core/rules/types";

const nine: TimeOfDay = { hour: 9, minute: 0 };
const day = 86_400_000;
const now0 = new Date(2026, 2, 3, 10).getTime();
const weekdays = [1, 2, 3, 4, 5].map((d) => ({ day: d, nth: 0 }));

interface Shape {
  name: string;
  rule: RecurrenceRule;
  anchor: number;
}

const shapes: Shape[] = [
  { name: "simple daily", rule: { freq: "daily" }, anchor: now0 },
  { name: "simple workday (holiday table)", rule: { freq: "workday" }, anchor: now0 },
  { name: "yearly on 29 February", rule: { freq: "custom", unit: "year", interval: 1 }, anchor: new Date(2024, 1, 29, 9).getTime() },
  {
    name: "count 100000, daily, started 10 years ago",
    rule: { freq: "custom", unit: "day", interval: 1, end: { count: 100000 } },
    anchor: new Date(2016, 0, 1, 9).getTime(),
  },
  {
    name: "count 100000, every Monday-Friday of the year, started 1990",
    rule: { freq: "custom", unit: "year", interval: 1, weekdays, end: { count: 100000 } },
    anchor: new Date(1990, 0, 1, 9).getTime(),
  },
  {
    name: "set positions: last working weekday of the month",
    rule: { freq: "custom", unit: "month", interval: 1, weekdays, setPositions: [-1] },
    anchor: new Date(1990, 0, 31, 9).getTime(),
  },
  {
    name: "set positions with count 100000, started 1990",
    rule: { freq: "custom", unit: "month", interval: 1, weekdays, setPositions: [1, -1], end: { count: 100000 } },
    anchor: new Date(1990, 0, 1, 9).getTime(),
  },
  {
    name: "no instance within 4000 periods (daily, Tuesdays only, every 7 days from a Monday)",
    rule: { freq: "custom", unit: "day", interval: 7, weekdays: [{ day: 2, nth: 0 }] },
    anchor: new Date(2026, 2, 2, 9).getTime(),
  },
];

// Custom figures: a sweep over a year of "now" values, every call timed on its own.
const sweep = 2000;
for (const shape of shapes) {
  // Warm up first, so the worst call is the rule's own cost and not the compiler's.
  for (let i = 0; i < 200; i++) nextFireTime(shape.rule, now0 - i * day, nine, shape.anchor);
  let worst = 0;
  const start = performance.now();
  for (let i = 0; i < sweep; i++) {
    const now = now0 + Math.floor((i * 365 * day) / sweep);
    const t0 = performance.now();
    nextFireTime(shape.rule, now, nine, shape.anchor);
    worst = Math.max(worst, performance.now() - t0);
  }
  const total = performance.now() - start;
  console.log(
    `[rules] ${shape.name.padEnd(82)} ${Math.round((sweep / total) * 1000).toString().padStart(9)} calls/s   worst ${worst.toFixed(3)} ms`,
  );
}

describe("nextFireTime", () => {
  for (const shape of shapes) {
    let i = 0;
    bench(shape.name, () => {
      i = (i + 1) % 365;
      nextFireTime(shape.rule, now0 + i * day, nine, shape.anchor);
    });
  }
});
