// The page side of the UI benchmark: a probe armed before each action. The clock starts in the
// page at the action's own event (the click on a row's circle, the Return of the menu, the
// composer or the editor), seen first by a capture listener on the window; a MutationObserver
// notes when each awaited change is in the document, and the change counts as painted once the
// frame holding it was rendered (a task queued from the next animation frame callback runs after
// that frame's paint). WebDriver round trips are not counted; the node side only polls.
import { sleep } from "../../tests/e2e/harness.mjs";

const ARM = `
const [kind, occ, title, limitMs] = arguments;
const rowOf = (id) => [...document.querySelectorAll(".row[data-occ]")].find((r) => r.dataset.occ === id) ?? null;
const rowIds = () => new Set([...document.querySelectorAll(".row[data-occ]")].map((r) => r.dataset.occ));
const hint = () => document.querySelector("[data-testid=chip-hint]")?.textContent ?? null;
const enter = (e) => e.key === "Enter";
let trigger;
let checks;
if (kind === "complete") {
  trigger = { type: "click", hit: (e) => e.target instanceof Element && e.target.closest(".check") !== null && e.target.closest(".row")?.dataset.occ === occ };
  checks = { "row checked": () => rowOf(occ)?.querySelector(".check.checked") != null, "row gone": () => rowOf(occ) === null };
} else if (kind === "snooze") {
  const before = rowOf(occ)?.innerText;
  trigger = { type: "keydown", hit: enter };
  checks = { "row painted": () => { const r = rowOf(occ); return r !== null && r.innerText !== before; } };
} else if (kind === "add") {
  const before = rowIds();
  trigger = { type: "keydown", hit: enter };
  checks = { "row painted": () => [...rowIds()].some((id) => !before.has(id)) };
} else if (kind === "edit") {
  trigger = { type: "keydown", hit: enter };
  checks = { "row painted": () => rowOf(occ)?.querySelector(".row-title")?.textContent === title };
} else if (kind === "preview") {
  const before = hint();
  trigger = { type: "keydown", hit: () => true };
  checks = { "preview painted": () => hint() !== before };
} else {
  throw new Error("unknown probe " + kind);
}
const probe = { startEpoch: null, results: {}, pending: Object.keys(checks).length, error: null };
window.__benchProbe = probe;
let start = null;
const look = () => {
  if (start === null) return;
  for (const [name, changed] of Object.entries(checks)) {
    if (name in probe.results || !changed()) continue;
    const dom = performance.now() - start;
    probe.results[name] = { dom };
    requestAnimationFrame(() => setTimeout(() => {
      probe.results[name].painted = performance.now() - start;
      probe.results[name].paintedEpoch = Date.now();
      probe.pending -= 1;
      if (probe.pending === 0) { observer.disconnect(); clearTimeout(timer); }
    }, 0));
  }
};
const onEvent = (e) => {
  if (start !== null || !trigger.hit(e)) return;
  start = performance.now();
  probe.startEpoch = Date.now();
  window.removeEventListener(trigger.type, onEvent, true);
  queueMicrotask(look);
};
window.addEventListener(trigger.type, onEvent, true);
const observer = new MutationObserver(look);
observer.observe(document.body, { subtree: true, childList: true, characterData: true, attributes: true });
const timer = setTimeout(() => {
  observer.disconnect();
  window.removeEventListener(trigger.type, onEvent, true);
  probe.error = start === null ? "the action's event never came" : "no change within " + limitMs + " ms: " + Object.keys(checks).filter((n) => !(n in probe.results) || probe.results[n].painted === undefined).join(", ");
}, limitMs);
return true;`;

/** Arms the probe of `kind` ("complete", "snooze", "add", "edit", "preview") in the page. */
export async function arm(session, kind, { occ = null, title = null, limitMs = 60000 } = {}) {
  await session.run(ARM, [kind, occ, title, limitMs]);
}

/** Waits for the armed probe: the event's wall-clock time and each change's milliseconds. */
export async function probeResult(session, limitMs = 65000) {
  const deadline = Date.now() + limitMs;
  for (;;) {
    const probe = await session.run("return window.__benchProbe;");
    if (probe.error !== null) throw new Error(`probe: ${probe.error}`);
    if (probe.pending === 0) return { startEpoch: probe.startEpoch, results: probe.results };
    if (Date.now() > deadline) throw new Error("probe: no answer from the page");
    await sleep(50);
  }
}
