// UI latency on the installed application, through WebKitWebDriver and the end-to-end harness.
// Each figure is taken inside the page (performance.now() at the key's keydown, a
// MutationObserver for the change, then the next frame), so WebDriver round trips are not counted.
// "painted" is the moment after the frame holding the change was rendered (a task queued from
// the next animation frame callback runs after that frame's paint).
// Usage (inside a display and a session bus; bench/ui/run.sh sets everything up):
//   MIRELO_BENCH_ROUNDS=15 MIRELO_BENCH_BIG_DATA=<XDG data folder holding the 10,000-task file> \
//   node ui.bench.mjs <installed mirelo binary>
import { APP_ORIGIN_PAGE, withSession } from "../../tests/e2e/harness.mjs";
import { find, keys, pressKeys, typeInto, waitFor } from "../../tests/e2e/ui.mjs";

const rounds = Number(process.env.MIRELO_BENCH_ROUNDS ?? 15);
const bigData = process.env.MIRELO_BENCH_BIG_DATA;
const input = "[data-testid=composer-input]";

// Arms a probe in the page: the clock starts at the composer's next keydown and stops once
// `kind` has changed in the document ("row": a row not drawn before; "preview": the hint's text).
const ARM = `
const [kind, input] = arguments;
const rowIds = () => new Set([...document.querySelectorAll(".row[data-occ]")].map((r) => r.dataset.occ));
const hint = () => document.querySelector("[data-testid=chip-hint]")?.textContent ?? null;
const before = kind === "row" ? rowIds() : hint();
const changed = kind === "row" ? () => [...rowIds()].some((id) => !before.has(id)) : () => hint() !== before;
window.__benchProbe = new Promise((resolve, reject) => {
  let start = null;
  document.querySelector(input).addEventListener("keydown", () => (start = performance.now()), { capture: true, once: true });
  const timer = setTimeout(() => { observer.disconnect(); reject(new Error("no change within 10 s")); }, 10000);
  const observer = new MutationObserver(() => {
    if (start === null || !changed()) return;
    observer.disconnect();
    clearTimeout(timer);
    const dom = performance.now() - start;
    requestAnimationFrame(() => setTimeout(() => resolve({ dom, painted: performance.now() - start }), 0));
  });
  observer.observe(document.body, { subtree: true, childList: true, characterData: true });
});
return true;`;

async function measureKey(session, kind, key) {
  await session.run(ARM, [kind, input]);
  await pressKeys(session, key);
  return session.runAsync("return await window.__benchProbe;");
}

function stats(values) {
  const sorted = [...values].sort((a, b) => a - b);
  const at = (q) => sorted[Math.min(sorted.length - 1, Math.ceil(q * sorted.length) - 1)];
  return { median: at(0.5), p95: at(0.95) };
}

const results = [];
function record(name, samples) {
  for (const field of Object.keys(samples[0])) {
    const { median, p95 } = stats(samples.map((s) => s[field]));
    results.push({ name: `${name} (${field})`, median, p95, n: samples.length });
  }
}

async function ready(session) {
  await session.runCase("root_layout.js");
  await find(session, input);
}

// (a) Enter in the composer to the new row painted, and (b) a keystroke to the preview updated.
await withSession({ LANGUAGE: "en_US" }, async (session) => {
  await ready(session);
  const enter = [];
  const preview = [];
  // One round of each first, unrecorded: the first parse and the first row pay for warming up.
  for (let i = -1; i < rounds; i++) {
    await typeInto(session, input, "water the plants at 11pm");
    const e = await measureKey(session, "row", keys.enter);
    await waitFor(session, `return document.querySelector(${JSON.stringify(input)}).value === "" ? true : null;`);
    await typeInto(session, input, "meeting tomorrow at ");
    const p = await measureKey(session, "preview", "5");
    await pressKeys(session, keys.escape);
    await waitFor(session, `return document.querySelector(${JSON.stringify(input)}).value === "" ? true : null;`);
    if (i >= 0) {
      enter.push(e);
      preview.push(p);
    }
  }
  record("Enter -> new row", enter);
  record("keystroke -> preview", preview);
});

// (c) First paint of the list from a data file of 10,000 tasks: the page is loaded again each
// round and the clock is the page's own, from the start of that navigation.
if (bigData) {
  await withSession({ LANGUAGE: "en_US", XDG_DATA_HOME: bigData }, async (session) => {
    const samples = [];
    let late = 0;
    for (let i = 0; i < rounds; i++) {
      await session.command("POST", "/url", { url: APP_ORIGIN_PAGE });
      const { ms, drawnBeforeProbe } = await session.runAsync(`
        const drawnBeforeProbe = document.querySelector(".row[data-occ]") !== null;
        while (document.querySelector(".row[data-occ]") === null) await new Promise((r) => requestAnimationFrame(r));
        await new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
        return { ms: performance.now(), drawnBeforeProbe };`);
      if (drawnBeforeProbe) late += 1;
      samples.push({ "navigation start -> rows painted": ms });
    }
    record("10,000-task list", samples);
    if (late > 0) console.log(`note: in ${late} of ${rounds} rounds the rows were drawn before the probe ran; those figures are upper bounds`);
  });
}

console.log(`${"figure".padEnd(64)}${"median ms".padStart(11)}${"p95 ms".padStart(9)}${"n".padStart(4)}`);
for (const r of results) console.log(`${r.name.padEnd(64)}${r.median.toFixed(1).padStart(11)}${r.p95.toFixed(1).padStart(9)}${String(r.n).padStart(4)}`);
process.exit(0);
