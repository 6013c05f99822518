// The UI benchmark on the installed application (a build with the test hooks), driven through
// WebKitGTK's WebDriver with the end-to-end harness, as a person would: clicks and keys only.
// At each scale (a data file of 100 tasks, then one of 10,000 tasks and 50,000 occurrences) it
// completes, snoozes, adds and edits rows in the Today view and times each action from its event
// in the page to the row painted (probe.mjs) and to the data file replaced on disk (the rename
// onto it, seen by watching the data folder), counts the data file's writes until six seconds
// after the event and after the last write (a debounced second write, the sync push's, comes
// within that), and takes the longest stall of the host's main thread meanwhile (the test
// builds' stall log). The next action starts only then, so no round sees another's writes. Beside them: the plain reference write of the same document, and the
// start-up figures of bench/startup/measure.py when run.sh hands them over. One table with each
// figure, its reference and goal and PASS or FAIL; then the samples.
//
// Usage (inside a display and a session bus; bench/ui/run.sh sets everything up):
//   MIRELO_BENCH_DATA="100 tasks=<file>;10,000 tasks=<file>" MIRELO_BENCH_WORK=<scratch folder> \
//   [MIRELO_BENCH_ROUNDS=3] [MIRELO_BENCH_WINDOW_MS=6000] [MIRELO_BENCH_QUIET_MS=3000] [MIRELO_BENCH_DEBUG=1] \
//   [MIRELO_BENCH_STARTUP=<measure.py --json output> MIRELO_BENCH_STARTUP_DATA=<its 10,000-task file>] \
//   node ui.bench.mjs <installed mirelo binary>
import { spawn } from "node:child_process";
import { mkdtempSync, readFileSync, statSync } from "node:fs";
import path from "node:path";
import { APP_ORIGIN_PAGE, busCall, exited, here as e2eHere, IDENTIFIER, SHUTDOWN_MS, sleep, withSession } from "../../tests/e2e/harness.mjs";
import { find, keys, pressKeys, typeInto, waitFor } from "../../tests/e2e/ui.mjs";
import { dataHome, longestStall, referenceWrites, settle, watchDataFolder } from "./disk.mjs";
import { arm, probeResult } from "./probe.mjs";
import { printReport } from "./report.mjs";

const rounds = Number(process.env.MIRELO_BENCH_ROUNDS ?? 3);
const windowMs = Number(process.env.MIRELO_BENCH_WINDOW_MS ?? 6000);
const quietMs = Number(process.env.MIRELO_BENCH_QUIET_MS ?? 3000);
// However slow the tree, a round gives up waiting for the disk to go quiet after this long.
const settleLimitMs = 60000;
const work = process.env.MIRELO_BENCH_WORK;
const scales = (process.env.MIRELO_BENCH_DATA ?? "").split(";").filter(Boolean).map((entry) => {
  const at = entry.indexOf("=");
  return { name: entry.slice(0, at), file: entry.slice(at + 1) };
});
if (!work || scales.length === 0 || !(rounds >= 1)) {
  console.error("set MIRELO_BENCH_WORK and MIRELO_BENCH_DATA (see the head of ui.bench.mjs); rounds at least 1");
  process.exit(2);
}

const composer = "[data-testid=composer-input]";
const KEY = { ...keys, shift: "\uE008", f10: "\uE03A", control: "\uE009" };
const rowSelector = (occ) => `.row[data-occ="${occ}"]`;

// A chord: every key down in order, then up in reverse, then the input state released.
async function chord(session, ...sequence) {
  const down = sequence.map((k) => ({ type: "keyDown", value: k }));
  const up = [...sequence].reverse().map((k) => ({ type: "keyUp", value: k }));
  await session.command("POST", "/actions", { actions: [{ type: "key", id: "keyboard", actions: [...down, ...up] }] });
  await session.command("DELETE", "/actions");
}

const slow = 30000;
const until = (session, body, args = []) => waitFor(session, body, args, slow);

// Scrolled to the middle of the view first, as a person would: after a few rounds of adding, a
// row near the window's foot lies under the composer, which then takes the click.
async function clickElement(session, css) {
  const id = await find(session, css, slow);
  await session.run(`document.querySelector(arguments[0]).scrollIntoView({ block: "center" });`, [css]);
  await session.command("POST", `/element/${id}/click`, {});
}

// The row menu the keyboard's way (select the row, then Shift+F10), its focus moved to `command`.
async function openRowMenuAt(session, occ, command) {
  await clickElement(session, rowSelector(occ));
  await until(session, `const r = document.querySelector(args[0]); return r && r.getAttribute("aria-selected") === "true" ? true : null;`, [rowSelector(occ)]);
  await chord(session, KEY.shift, KEY.f10);
  await until(session, `return document.querySelector(".row-menu") !== null ? true : null;`);
  for (let i = 0; i < 8; i++) {
    if (await session.run(`return document.activeElement && document.activeElement.dataset.command === arguments[0];`, [command])) return;
    await chord(session, KEY.down);
  }
  throw new Error(`the row menu has no ${command}`);
}

// The open rows of the Today view, in display order.
const openRows = (session) =>
  session.run(`return [...document.querySelectorAll(".row[data-occ]")].filter((r) => r.querySelector(".check:not(.checked):not([disabled])")).map((r) => r.dataset.occ);`);

// --- The actions: each prepares what a person would, then `act` performs the timed event. ---------
function actions(targets) {
  let edits = 0;
  return {
    async complete(session) {
      const occ = (await openRows(session)).find((id) => id !== targets.snooze && id !== targets.edit);
      if (occ === undefined) throw new Error("no open row left to complete; the data file has too few rows for today");
      return {
        probe: { occ },
        act: () => clickElement(session, `${rowSelector(occ)} .check`),
      };
    },
    async snooze(session) {
      await openRowMenuAt(session, targets.snooze, "snooze");
      return { probe: { occ: targets.snooze }, act: () => pressKeys(session, KEY.enter) };
    },
    async add(session) {
      await typeInto(session, composer, "water the plants in 50 minutes");
      return {
        probe: {},
        act: () => pressKeys(session, KEY.enter),
        after: () => until(session, `return document.querySelector(args[0]).value === "" ? true : null;`, [composer]),
      };
    },
    async edit(session) {
      edits += 1;
      const title = `Edited title ${edits}`;
      await openRowMenuAt(session, targets.edit, "edit");
      await pressKeys(session, KEY.enter);
      await until(session, `return document.querySelector("[data-testid=detail-edit] .title-input") !== null ? true : null;`);
      await clickElement(session, "[data-testid=detail-edit] .title-input");
      await chord(session, KEY.control, "a");
      await typeInto(session, "[data-testid=detail-edit] .title-input", title);
      return {
        probe: { occ: targets.edit, title },
        act: () => pressKeys(session, KEY.enter),
        after: () => until(session, `return document.querySelector("[data-testid=detail-edit]") === null ? true : null;`),
      };
    },
  };
}

// Snooze goes last: a snoozed row rings fifteen minutes later, after the scale's session is over.
const ORDER = ["add", "edit", "complete", "snooze"];

async function runScale(scale) {
  const root = mkdtempSync(path.join(work, "scale-"));
  const data = dataHome(path.join(root, "share"), scale.file);
  const fileBytes = statSync(data.file).size;
  const reference = referenceWrites(data.file, path.join(root, "reference"), Math.max(rounds, 5));
  const stallLog = path.join(root, "stalls.log");
  const samples = {};
  const record = (name, value) => (samples[name] ??= []).push(value);

  await withSession({ LANGUAGE: "en_US", XDG_DATA_HOME: data.home, MIRELO_TEST_STALL_LOG: stallLog }, async (session) => {
    await session.command("POST", "/window/rect", { width: 1000, height: 760 });
    await session.runCase("root_layout.js");
    await find(session, composer, slow);
    await clickElement(session, '[data-nav-key="today"]');
    await until(session, `return document.querySelectorAll(".row[data-occ]").length >= 3 ? true : null;`);
    const open = await openRows(session);
    if (open.length < 3) throw new Error(`the Today view shows only ${open.length} open rows`);
    const targets = { snooze: open[1], edit: open[2] };
    const perform = actions(targets);

    const watcher = watchDataFolder(data.folder);
    try {
      // Whatever the start wrote (a first reconcile, a first sync) is over before the first round.
      let { end: settled } = await settle(watcher, Date.now(), windowMs, quietMs, settleLimitMs);
      for (const action of ORDER) {
        // One round first, unrecorded: the first run of each path pays for warming up.
        for (let i = -1; i < rounds; i++) {
          const step = await perform[action](session);
          await arm(session, action, step.probe);
          await step.act();
          const { startEpoch, results } = await probeResult(session);
          if (step.after) await step.after();
          const { end, quiet } = await settle(watcher, startEpoch, windowMs, quietMs, settleLimitMs);
          // Writes while the next action was being prepared belong to no timed action; they
          // would make a round's figures wrong, so they are counted and shown.
          const stray = watcher.replacedBetween(settled + 1, startEpoch - 1).length;
          if (stray > 0) record("writes while idle between actions", stray);
          settled = end;
          if (i < 0) continue;
          if (!quiet) console.log(`note: ${scale.name}, ${action}: the data file was still being written ${settleLimitMs / 1000} s after the event`);
          const writes = watcher.replacedBetween(startEpoch, end);
          for (const [change, r] of Object.entries(results)) record(`${action}: event -> ${change}`, r.painted);
          if (process.env.MIRELO_BENCH_DEBUG) console.log(action, JSON.stringify(results), writes.map((w) => w - startEpoch));
          record(`${action}: event -> data file replaced`, writes.length > 0 ? writes[0] - startEpoch : null);
          record(`${action}: data file writes`, writes.length);
          record(`${action}: longest main-loop stall`, longestStall(stallLog, startEpoch, end));
        }
      }
    } finally {
      watcher.close();
    }

    // A keystroke in the composer to its preview updated (no goal; for comparison over time).
    for (let i = -1; i < rounds; i++) {
      await typeInto(session, composer, "meeting tomorrow at ");
      await arm(session, "preview");
      await pressKeys(session, "5");
      const { results } = await probeResult(session);
      await pressKeys(session, KEY.escape);
      await until(session, `return document.querySelector(args[0]).value === "" ? true : null;`, [composer]);
      if (i >= 0) record("keystroke -> preview painted", results["preview painted"].painted);
    }

    // The page loaded again to its rows painted (no goal): the list's own first paint from the
    // data file, without the process start. The clock is the page's, from the navigation.
    let late = 0;
    for (let i = 0; i < rounds; i++) {
      await session.command("POST", "/url", { url: APP_ORIGIN_PAGE });
      const { ms, drawnBeforeProbe } = await session.runAsync(`
        const drawnBeforeProbe = document.querySelector(".row[data-occ]") !== null;
        while (document.querySelector(".row[data-occ]") === null) await new Promise((r) => requestAnimationFrame(r));
        await new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
        return { ms: performance.now(), drawnBeforeProbe };`);
      if (drawnBeforeProbe) late += 1;
      record("page load -> rows painted", ms);
    }
    if (late > 0) console.log(`note: ${scale.name}: in ${late} of ${rounds} page loads the rows were drawn before the probe ran; those figures are upper bounds`);
  });
  return { name: scale.name, fileBytes, reference, samples };
}

// The session agent keeps the reminders of the data folder it was started for and outlives the
// application: it is stopped after each scale, so the next scale's application starts its own.
async function stopAgent() {
  const agent = `${IDENTIFIER}.Agent`;
  if ((await busCall("NameHasOwner", agent)) !== "(true,)") return;
  const match = /^\(uint32 (\d+),\)$/.exec(await busCall("GetConnectionUnixProcessID", agent));
  if (match === null) throw new Error("the reminder agent's process is unknown");
  process.kill(Number(match[1]), "SIGTERM");
  const deadline = Date.now() + SHUTDOWN_MS;
  while ((await busCall("NameHasOwner", agent)) === "(true,)") {
    if (Date.now() > deadline) throw new Error("the reminder agent did not end on SIGTERM");
    await sleep(100);
  }
}

// A desktop notification server on the session bus, as every desktop has: the application hands
// its reminders over as it would for a user.
async function notificationServer() {
  const server = spawn("/usr/bin/python3", [path.join(e2eHere, "fake_notifications.py")], { stdio: ["ignore", "pipe", "inherit"] });
  const ready = await new Promise((resolve) => {
    const timer = setTimeout(() => resolve(false), 5000);
    server.stdout.on("data", (chunk) => {
      if (String(chunk).includes("ready")) {
        clearTimeout(timer);
        resolve(true);
      }
    });
    server.once("exit", () => resolve(false));
  });
  if (!ready) {
    server.kill("SIGKILL");
    throw new Error("the fake notification server did not start");
  }
  return async () => {
    server.kill("SIGTERM");
    await exited(server, SHUTDOWN_MS);
  };
}

const stopServer = await notificationServer();
const results = [];
try {
  for (const scale of scales) {
    results.push(await runScale(scale));
    await stopAgent();
  }
} finally {
  await stopServer();
}
const startup = process.env.MIRELO_BENCH_STARTUP
  ? { ...JSON.parse(readFileSync(process.env.MIRELO_BENCH_STARTUP, "utf8")), big_file_bytes: statSync(process.env.MIRELO_BENCH_STARTUP_DATA).size }
  : null;
printReport({ results, startup, rounds, windowMs, quietMs });
process.exit(0);
