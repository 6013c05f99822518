import { test } from "vitest";
import { parseEnglish } from "./index";
import { setRegion } from "../../../locale";
test("scratch", () => {
  const now = new Date(2026, 4, 20, 10, 0); // Wed 20 May 2026 10:00
  const lines = process.env.LINES!.split("|");
  for (const l of lines) {
    const r = parseEnglish(l, now);
    console.log(JSON.stringify(l), "=>", JSON.stringify({ ...r, fireAt: r.fireAt ? r.fireAt.toString().slice(0, 24) : null }));
  }
});
