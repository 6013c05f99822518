import { test } from "vitest";
import { parseEnglish } from "./index";
import { findEnPlace } from "./place";
const now = new Date(2026, 4, 20, 10);
function best(f: () => void) { let b = Infinity; for (let i = 0; i < 3; i++) { const t = performance.now(); f(); b = Math.min(b, performance.now() - t); } return b; }
test("scratch", () => {
  const units = ["at ", "- ", "daily ", "the 1st ", "mon ", "first mon ", "sun ", " ,", "please ", "lunch ", "night ", "weekly ", "monthly ", "of every ", "end of ", "go to ", "at Green ", "1 ", "3-5 ", "1/2 ", "half ", "every 1.5 days ", "in 1.5 days ", "10 min early ", "x, ", "and ", "business day "];
  for (const u of units) {
    const mk = (n: number) => u.repeat(Math.ceil(n / u.length)).slice(0, n) + "x";
    const a = best(() => parseEnglish(mk(2000), now)); const b = best(() => parseEnglish(mk(8000), now));
    const c = best(() => findEnPlace(mk(2000))); const d = best(() => findEnPlace(mk(8000)));
    console.log(JSON.stringify(u), a.toFixed(2), b.toFixed(2), (b / a).toFixed(1), "place", (d / Math.max(c, 0.01)).toFixed(1));
  }
});
