// Opens the settings page through the menu event, waits until every group has settled (the
// backup folder listed, the version known) and answers which groups it shows.
const deadline = Date.now() + 15000;
const until = async (test, what) => {
  while (!test()) {
    if (Date.now() > deadline) throw new Error(`settings: ${what} never happened`);
    await new Promise((r) => setTimeout(r, 50));
  }
};
await until(() => document.querySelector("#root > .app") !== null, "the root view");
// The root may still be registering its listeners; opening the page twice changes nothing.
let lastEmit = 0;
await until(() => {
  if (document.querySelector(".settings-pane .settings") !== null) return true;
  if (Date.now() - lastEmit > 500) {
    lastEmit = Date.now();
    window.__MIRELO__.__emit("menu", JSON.stringify("settings"));
  }
  return false;
}, "the settings page");
const refresh = () => document.querySelector('[data-group="backup"] .btn.icon-btn');
await until(() => refresh() !== null && !refresh().disabled, "the backup listing");
await until(() => !document.querySelector('[data-testid="update-status"]').className.includes("status-ok"), "the update status");
await new Promise((r) => setTimeout(r, 400));
return {
  title: document.querySelector(".settings-pane .page-title").textContent,
  groups: [...document.querySelectorAll(".settings [data-group]")].map((g) => g.dataset.group),
  updateStatus: document.querySelector('[data-testid="update-status"]').textContent,
};
