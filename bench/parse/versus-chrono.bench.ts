// How to run (from web/): npx vitest bench --run ../bench/parse
// (alone, for steadier figures: npx vitest bench --run ../bench/parse/versus-chrono)
//
// Our entry parser beside chrono-node, a general-purpose date parser, on the same generated
// lines in the same run: English lines (ours: parseEntry; chrono: chrono.parse), Chinese lines
// (chrono.zh.parse) and Chinese lines with English in them (chrono.zh.parse, then chrono.parse
// when that found nothing, as parseEntry falls back to its English parser). Ours extracts more
// from each line (repeats, lead times, places, durations, the title), chrono only the dates.
// For each: lines per second over whole passes, per-line p50 and p99 over every timed line,
// the worst line (the slowest line's best time over all rounds, so one collection pause does
// not pass for a slow line), and the ratios chrono / ours. The two parsers take turns round by
// round, so a busy machine slows both alike.
//
// chrono-node is a package, which the test runner leaves to Node to load as it is. Our parser
// comes from source, and the runner's module loader reaches every export of one of our modules
// from another through a getter on a dictionary object: the same code runs a tenth to a third
// slower there, a cost neither the application bundle nor chrono pays. So "ours" is the
// parser as vite bundles it for the application (one plain module, built at the start of the
// run), and "source" the same parser through the runner, shown for comparison.

import { mkdtempSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";
import * as chrono from "chrono-node";
import { build, type Rollup } from "vite";
import { bench, describe } from "vitest";
import { parseEntry } from "../../web/core/parse/entry";
import { chineseLines, englishLines, mixedLines } from "./lines";

const now = new Date(2026, 4, 20, 10, 0, 0, 0);
const rounds = 8;

type Parse = (line: string) => unknown;

/** The entry parser bundled as the application build bundles it, loaded as a plain module. */
async function bundledParseEntry(): Promise<typeof parseEntry> {
  const entry = fileURLToPath(new URL("../../web/core/parse/entry.ts", import.meta.url));
  const built = await build({
    configFile: false,
    logLevel: "silent",
    build: { write: false, minify: false, target: "es2022", lib: { entry, formats: ["es"], fileName: "entry" } },
  });
  const output = (Array.isArray(built) ? built[0] : built) as Rollup.RollupOutput;
  const chunk = output.output.find((item): item is Rollup.OutputChunk => item.type === "chunk" && item.isEntry);
  if (chunk === undefined) throw new Error("the parser bundle has no entry chunk");
  const file = join(mkdtempSync(join(tmpdir(), "mirelo-parse-bench-")), "entry.mjs");
  writeFileSync(file, chunk.code);
  const loaded = (await import(/* @vite-ignore */ pathToFileURL(file).href)) as { parseEntry: typeof parseEntry };
  return loaded.parseEntry;
}

const shipped = await bundledParseEntry();
const ours: Parse = (line) => shipped(line, now);
const source: Parse = (line) => parseEntry(line, now);
const chronoEn: Parse = (line) => chrono.parse(line, now);
const chronoZh: Parse = (line) => chrono.zh.parse(line, now);
const chronoMixed: Parse = (line) => {
  const found = chrono.zh.parse(line, now);
  return found.length > 0 ? found : chrono.parse(line, now);
};

interface Figures {
  perSecond: number;
  p50: number;
  p99: number;
  worst: { ms: number; line: string };
}

class Recorder {
  private readonly samples: number[] = [];
  private readonly best: number[];
  private passMs = 0;
  private passLines = 0;

  constructor(private readonly lines: readonly string[], private readonly parse: Parse) {
    this.best = lines.map(() => Infinity);
  }

  /** One whole pass without per-line clocks (throughput), then one pass timing every line. */
  round(): void {
    const t0 = performance.now();
    for (const line of this.lines) this.parse(line);
    this.passMs += performance.now() - t0;
    this.passLines += this.lines.length;
    for (let i = 0; i < this.lines.length; i++) {
      const start = performance.now();
      this.parse(this.lines[i] as string);
      const ms = performance.now() - start;
      this.samples.push(ms);
      if (ms < (this.best[i] as number)) this.best[i] = ms;
    }
  }

  figures(): Figures {
    const sorted = [...this.samples].sort((a, b) => a - b);
    const at = (p: number): number => sorted[Math.min(sorted.length - 1, Math.ceil((p / 100) * sorted.length) - 1)] as number;
    let worst = { ms: 0, line: "" };
    this.best.forEach((ms, i) => {
      if (ms > worst.ms) worst = { ms, line: this.lines[i] as string };
    });
    return { perSecond: this.passLines / (this.passMs / 1000), p50: at(50), p99: at(99), worst };
  }
}

function compare(tag: string, lines: readonly string[], theirs: Parse): void {
  const a = new Recorder(lines, ours);
  const b = new Recorder(lines, theirs);
  const c = new Recorder(lines, source);
  for (let i = 0; i < 2; i++) {
    // Warm-up: every parser compiled before anything is timed.
    for (const line of lines) {
      ours(line);
      theirs(line);
      source(line);
    }
  }
  for (let r = 0; r < rounds; r++) {
    a.round();
    b.round();
    c.round();
  }
  const us = (ms: number): string => `${(ms * 1000).toFixed(1)} µs`;
  const show = (name: string, f: Figures): string =>
    `[versus ${tag}] ${name.padEnd(6)} ${Math.round(f.perSecond).toString().padStart(7)} lines/s, p50 ${us(f.p50)}, p99 ${us(f.p99)}, worst ${us(f.worst.ms)} ${JSON.stringify(f.worst.line)}`;
  const fa = a.figures();
  const fb = b.figures();
  const fc = c.figures();
  const ratios = (f: Figures): string =>
    `throughput ${(f.perSecond / fb.perSecond).toFixed(2)}x, p50 ${(fb.p50 / f.p50).toFixed(2)}x, p99 ${(fb.p99 / f.p99).toFixed(2)}x`;
  // One write per language, so the lines of a report stay together.
  console.log(
    [
      `[versus ${tag}] ${lines.length} lines x ${rounds} rounds`,
      show("ours", fa),
      show("chrono", fb),
      show("source", fc),
      `[versus ${tag}] ours against chrono: ${ratios(fa)}`,
      `[versus ${tag}] source against chrono: ${ratios(fc)}`,
    ].join("\n"),
  );
}

const english = englishLines(3000);
const chinese = chineseLines(3000);
const mixed = mixedLines(2000);

compare("English", english, chronoEn);
compare("Chinese", chinese, chronoZh);
compare("mixed", mixed, chronoMixed);

describe("parseEntry beside chrono-node", () => {
  bench("ours, English lines", () => {
    for (const line of english) ours(line);
  });
  bench("ours from source, English lines", () => {
    for (const line of english) source(line);
  });
  bench("chrono.parse, English lines", () => {
    for (const line of english) chronoEn(line);
  });
  bench("ours, Chinese lines", () => {
    for (const line of chinese) ours(line);
  });
  bench("ours from source, Chinese lines", () => {
    for (const line of chinese) source(line);
  });
  bench("chrono.zh.parse, Chinese lines", () => {
    for (const line of chinese) chronoZh(line);
  });
});
