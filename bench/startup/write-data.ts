// Writes a benchmark data file (see data-file.ts), private to the user.
// Usage (bundled by the run scripts): node write-data.mjs <tasks> <rows later today> <file>

import { writeFileSync } from "node:fs";
import { benchDocument, buildBenchState } from "./data-file";

const [tasks, today, out] = process.argv.slice(2);
const taskCount = Number(tasks);
const todayRows = Number(today);
if (!Number.isInteger(taskCount) || !Number.isInteger(todayRows) || taskCount < todayRows || todayRows < 0 || !out) {
  console.error("usage: write-data.mjs <tasks> <rows later today, at most tasks> <file>");
  process.exit(2);
}
const now = Date.now();
writeFileSync(out, benchDocument(buildBenchState(taskCount, todayRows, now), now), { mode: 0o600 });
