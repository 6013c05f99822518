// The UI benchmark's table: each figure beside its goal, with PASS or FAIL, then the samples.
//
// Goals: event -> data file replaced within 1.5x the plain reference write (median); event -> row
// painted within 100 ms, or within 1.5x the reference where even that takes longer (the 10,000-task
// file), at the 95th percentile; the host's main loop never stalled more than 50 ms (worst round);
// one data file write per action (every round). A completed row first plays its check and
// collapse for `completeHoldMs` before it is completed, so the goals of what follows the
// completion (the row gone, the file replaced) start after that hold.

// The list's check-then-collapse before a completed row leaves (web/ui/root/App.tsx).
export const completeHoldMs = 700;
const paintGoalMs = 100;
const referenceFactor = 1.5;
const stallGoalMs = 50;

export function stats(values) {
  const sorted = [...values].sort((a, b) => a - b);
  const at = (q) => sorted[Math.min(sorted.length - 1, Math.max(0, Math.ceil(q * sorted.length) - 1))];
  return { median: at(0.5), p95: at(0.95), max: sorted[sorted.length - 1] };
}

const ms = (v) => (v === undefined || v === null ? "-" : v >= 100 ? v.toFixed(0) : v.toFixed(1));

/** One row of the table for a figure of the actions, or null for a figure without a goal. */
function judge(name, values, reference) {
  const [action, figure = ""] = name.split(": ");
  const hold = action === "complete" && figure !== "event -> row checked" ? completeHoldMs : 0;
  const holdText = hold > 0 ? `${hold} + ` : "";
  const ref = reference.median;
  if (name === "writes while idle between actions") {
    return { median: stats(values).median, p95: stats(values).max, goal: "none", pass: false };
  }
  if (figure === "data file writes") {
    return { median: stats(values).median, p95: stats(values).max, unit: "", goal: "1 each round", pass: values.every((v) => v === 1) };
  }
  if (figure === "longest main-loop stall") {
    const s = stats(values);
    return { ...s, goal: `<= ${stallGoalMs} (worst)`, pass: s.max <= stallGoalMs };
  }
  if (figure === "event -> data file replaced") {
    if (values.some((v) => v === null)) return { median: null, p95: null, goal: "a write", pass: false, note: "no write seen in some rounds" };
    const s = stats(values);
    const limit = hold + referenceFactor * ref;
    return { ...s, goal: `<= ${holdText}${referenceFactor}x ref = ${ms(limit)}`, pass: s.median <= limit };
  }
  if (figure.startsWith("event -> ")) {
    const s = stats(values);
    const base = Math.max(paintGoalMs, referenceFactor * ref);
    const limit = hold + base;
    const goalText = base === paintGoalMs ? `${paintGoalMs}` : `${referenceFactor}x ref`;
    return { ...s, goal: `p95 <= ${holdText}${goalText} = ${ms(limit)}`, pass: s.p95 <= limit };
  }
  return { ...stats(values), goal: "-", pass: null };
}

function table(rows) {
  const header = ["scale", "figure", "median", "p95/worst", "goal", "result"];
  const cells = rows.map((r) => [r.scale, r.figure, r.median, r.p95, r.goal, r.result]);
  const widths = header.map((h, i) => Math.max(h.length, ...cells.map((c) => String(c[i]).length)));
  const line = (c) => c.map((v, i) => (i >= 2 && i <= 3 ? String(v).padStart(widths[i]) : String(v).padEnd(widths[i]))).join("  ");
  console.log(line(header));
  console.log(widths.map((w) => "-".repeat(w)).join("  "));
  for (const c of cells) console.log(line(c));
}

const verdict = (pass) => (pass === null ? "" : pass ? "PASS" : "FAIL");

export function printReport({ results, startup, rounds, windowMs, quietMs }) {
  const rows = [];
  const raw = [];
  for (const scale of results) {
    const ref = stats(scale.reference);
    rows.push({ scale: scale.name, figure: "reference: stringify + write + fsync + rename", median: ms(ref.median), p95: ms(ref.p95), goal: "-", result: "" });
    raw.push(`${scale.name}: reference (ms): ${scale.reference.map(ms).join(" ")}`);
    for (const [name, values] of Object.entries(scale.samples)) {
      const j = judge(name, values, ref);
      const unit = j.unit ?? "";
      rows.push({
        scale: scale.name,
        figure: name,
        median: j.median === null ? "-" : unit === "" && /writes/.test(name) ? String(j.median) : ms(j.median),
        p95: j.p95 === null ? "-" : /writes/.test(name) ? String(j.p95) : ms(j.p95),
        goal: j.goal,
        result: verdict(j.pass) + (j.note ? ` (${j.note})` : ""),
      });
      raw.push(`${scale.name}: ${name}: ${values.map((v) => (v === null ? "none" : /writes/.test(name) ? String(v) : ms(v))).join(" ")}`);
    }
  }
  if (startup !== null) {
    const bare = startup.programs.find((p) => p.name === "bare-webview");
    const empty = startup.programs.find((p) => p.name === "mirelo");
    const big = startup.programs.find((p) => p.name === "mirelo-10k-tasks");
    const bareCpu = startup.programs.find((p) => p.name === "bare-webview-cpu-painting");
    const ratio = (p) => p.paint_ms / bare.paint_ms;
    rows.push({ scale: "start-up", figure: `first paint, bare WebKitGTK page (ms)`, median: ms(bare.paint_ms), p95: "", goal: "-", result: "" });
    if (bareCpu) rows.push({ scale: "start-up", figure: `first paint, bare page painted on the CPU (ms; reference)`, median: ms(bareCpu.paint_ms), p95: "", goal: "-", result: "" });
    rows.push({ scale: "start-up", figure: `first paint, empty data (ms; ratio ${ratio(empty).toFixed(2)}x)`, median: ms(empty.paint_ms), p95: "", goal: "<= 1.3x bare", result: verdict(ratio(empty) <= 1.3) });
    rows.push({ scale: "start-up", figure: `first paint, 10,000 tasks (ms; ratio ${ratio(big).toFixed(2)}x)`, median: ms(big.paint_ms), p95: "", goal: "<= 1.6x bare", result: verdict(ratio(big) <= 1.6) });
    const mib = (kib) => kib / 1024;
    const file = `data file ${(startup.big_file_bytes / 1024 / 1024).toFixed(1)} MiB`;
    // Shown at both times: 4 s after the first paint the web process still holds what its start-up
    // left for the collector, which it may have collected by the later time; the goal is taken on
    // the later figure.
    for (const [when, key, seconds] of [["early", "pss_kib", startup.idle_seconds], ["settled", "settled_pss_kib", startup.settled_seconds]]) {
      const limit = mib(bare[key]) + (10 * startup.big_file_bytes) / 1024 / 1024;
      const at = `${seconds} s after first paint`;
      rows.push({ scale: "start-up", figure: `PSS ${at}, bare WebKitGTK page (MiB)`, median: mib(bare[key]).toFixed(0), p95: "", goal: "-", result: "" });
      if (bareCpu) rows.push({ scale: "start-up", figure: `PSS ${at}, bare page painted on the CPU (MiB; reference)`, median: mib(bareCpu[key]).toFixed(0), p95: "", goal: "-", result: "" });
      rows.push({
        scale: "start-up",
        figure: `PSS ${at}, 10,000 tasks (MiB; ${file})`,
        median: mib(big[key]).toFixed(0),
        p95: "",
        goal: when === "settled" ? `idle: <= bare + 10x file = ${limit.toFixed(0)}` : "-",
        result: when === "settled" ? verdict(mib(big[key]) <= limit) : "",
      });
    }
    raw.push(`start-up (first paint: median of ${startup.runs} runs each after a first launch; memory: median of the first ${startup.memory_runs} of them): ${startup.programs.map((p) => `${p.name} paint ${p.paint_ms.toFixed(0)} ms (first launch ${p.first_launch_paint_ms.toFixed(0)} ms), PSS ${(p.pss_kib / 1024).toFixed(0)} MiB then ${(p.settled_pss_kib / 1024).toFixed(0)} MiB, RSS ${(p.rss_kib / 1024).toFixed(0)} MiB then ${(p.settled_rss_kib / 1024).toFixed(0)} MiB, ${p.processes} processes`).join("; ")}`);
  }
  console.log(`\nUI benchmark: ${rounds} rounds per action after one unrecorded round; writes counted until ${windowMs / 1000} s after the event and ${quietMs / 1000} s without activity on the data file. Times in ms.\n`);
  table(rows);
  console.log("\nsamples:");
  for (const line of raw) console.log(`  ${line}`);
}
