// Opens the settings page through the menu event, brings its version group into view and, once
// the group's status line reads `args[0]` (any text but "Loading…" when null), answers the row's
// label, the status line and the group's button.
const [wanted] = args;
const deadline = Date.now() + 15000;
const until = async (test, what) => {
  while (!test()) {
    if (Date.now() > deadline) throw new Error(`version group: ${what} never happened`);
    await new Promise((r) => setTimeout(r, 50));
  }
};
await until(() => document.querySelector("#root > .app") !== null, "the root view");
let lastEmit = 0;
await until(() => {
  if (document.querySelector('.settings [data-group="version"]') !== null) return true;
  if (Date.now() - lastEmit > 500) {
    lastEmit = Date.now();
    window.__MIRELO__.__emit("menu", JSON.stringify("settings"));
  }
  return false;
}, "the settings page");
const group = document.querySelector('.settings [data-group="version"]');
const status = () => group.querySelector('[data-testid="update-status"]').textContent;
await until(() => (wanted === null ? status() !== "Loading…" : status() === wanted), `the status line ${wanted} (it reads ${status()})`);
group.scrollIntoView({ block: "center" });
const button = group.querySelector(".setting-end button");
return {
  label: group.querySelector(".setting-label").textContent,
  status: status(),
  button: button === null ? null : { text: button.textContent, disabled: button.disabled },
};
