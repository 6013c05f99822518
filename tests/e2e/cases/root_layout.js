// Waits until the root view is mounted and the store has settled, then answers what the root
// shows: its layout mode, colour scheme and window width.
const deadline = Date.now() + 10000;
let app = document.querySelector("#root > .app");
while ((app === null || document.documentElement.lang === "zh-CN") && Date.now() < deadline) {
  await new Promise((r) => setTimeout(r, 50));
  app = document.querySelector("#root > .app");
}
if (app === null) throw new Error("the root view never mounted");
// Two frames for a resize to reach the layout, then a pause for the panes' transitions.
await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
await new Promise((r) => setTimeout(r, 400));
return { layout: app.dataset.layout, scheme: app.dataset.scheme, width: window.innerWidth };
