// What the UI benchmark sees outside the page: the data folder on disk, the host's stall log and
// the plain reference write of the same document.
import { closeSync, copyFileSync, existsSync, fsyncSync, mkdirSync, openSync, readFileSync, renameSync, watch, writeSync } from "node:fs";
import path from "node:path";

export const IDENTIFIER = "app.mirelo.desktop";
export const DATA_FILE = "mirelo-data.json";
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

/** A private XDG data folder holding a copy of `dataFile` as the application's data file. */
export function dataHome(root, dataFile) {
  const folder = path.join(root, IDENTIFIER);
  mkdirSync(folder, { recursive: true, mode: 0o700 });
  copyFileSync(dataFile, path.join(folder, DATA_FILE));
  return { home: root, folder, file: path.join(folder, DATA_FILE) };
}

/**
 * Watches the data folder. Every rename onto the data file (the file is there afterwards) is one
 * write, stamped with the wall clock when it was seen; any event on a file whose name starts
 * with the data file's (its temporary files included) is activity, which tells when writing
 * has stopped.
 */
export function watchDataFolder(folder) {
  const state = { replaced: [], lastActivity: 0 };
  const watcher = watch(folder, (type, name) => {
    const at = Date.now();
    if (typeof name !== "string" || !name.startsWith(DATA_FILE)) return;
    state.lastActivity = at;
    if (type === "rename" && name === DATA_FILE && existsSync(path.join(folder, DATA_FILE))) state.replaced.push(at);
  });
  return {
    replacedBetween: (from, to) => state.replaced.filter((at) => at >= from && at <= to),
    lastReplaced: () => state.replaced.at(-1) ?? 0,
    lastActivity: () => state.lastActivity,
    close: () => watcher.close(),
  };
}

/**
 * Waits until `windowMs` has passed since `since` and since the last write, and the data file
 * has seen no activity for `quietMs`: a write that follows another after a debounce (the sync
 * push's) starts from the page, which the folder does not show until the file is being
 * written, so the window runs from the last write seen. Answers the time it stopped waiting and
 * whether that happened before `limitMs` ran out.
 */
export async function settle(watcher, since, windowMs, quietMs, limitMs) {
  for (;;) {
    const now = Date.now();
    const after = Math.max(since, watcher.lastReplaced());
    if (now >= after + windowMs && now >= watcher.lastActivity() + quietMs) return { end: now, quiet: true };
    if (now >= since + limitMs) return { end: now, quiet: false };
    await sleep(50);
  }
}

/** The host's stall log (stall_probe.h): each line "<due ms> <late ms>". */
export function longestStall(logPath, from, to) {
  if (!existsSync(logPath)) return 0;
  let longest = 0;
  for (const line of readFileSync(logPath, "utf8").split("\n")) {
    const [due, late] = line.split(" ").map(Number);
    if (!Number.isFinite(due) || !Number.isFinite(late)) continue;
    if (due <= to && due + late >= from) longest = Math.max(longest, late);
  }
  return longest;
}

/**
 * The plain reference: the data file read and parsed once, then, `rounds` times, the document
 * stringified, written to a temporary file beside `scratch`, flushed and renamed over its
 * target. Answers the milliseconds of each round.
 */
export function referenceWrites(dataFile, scratch, rounds) {
  const document = JSON.parse(readFileSync(dataFile, "utf8"));
  mkdirSync(scratch, { recursive: true, mode: 0o700 });
  const temp = path.join(scratch, `${DATA_FILE}.tmp`);
  const target = path.join(scratch, DATA_FILE);
  const samples = [];
  for (let i = 0; i < rounds; i++) {
    const start = performance.now();
    const text = JSON.stringify(document);
    const fd = openSync(temp, "w", 0o600);
    try {
      writeSync(fd, text);
      fsyncSync(fd);
    } finally {
      closeSync(fd);
    }
    renameSync(temp, target);
    samples.push(performance.now() - start);
  }
  return samples;
}
