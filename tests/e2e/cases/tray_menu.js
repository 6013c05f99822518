// Waits until the store has loaded (the root and its quote are up), then sends the tray two
// payloads through the page's bridge: one the argument check refuses, one it accepts.
const deadline = Date.now() + 10000;
while (document.querySelector(".scene-quote") === null && Date.now() < deadline) {
  await new Promise((r) => setTimeout(r, 50));
}
await new Promise((r) => setTimeout(r, 500));
const invoke = (cmd, args) =>
  window.__MIRELO__.invoke(cmd, args).then(
    (value) => ({ value }),
    (error) => ({ error: String(error) }),
  );
return {
  refused: await invoke("tray_update", { payload: { count: -1, items: [] } }),
  accepted: await invoke("tray_update", { payload: { count: 2, items: ["09:00  stand_up", "<b>rent</b>"] } }),
};
