// Closing hides the window; the harness then launches a second instance, which must bring it back.
const api = window.__MIRELO__;
async function waitVisible(wanted, ms) {
  const deadline = Date.now() + ms;
  for (;;) {
    const visible = await api.invoke("test_main_visible", {});
    if (visible === wanted || Date.now() > deadline) return visible;
    await new Promise((r) => setTimeout(r, 50));
  }
}
const shownAtStart = await waitVisible(true, 10000);
await api.invoke("test_request_close", {});
const hiddenAfterClose = (await waitVisible(false, 10000)) === false;
await api.invoke("test_print", { text: "hidden" });
const shownAgain = await waitVisible(true, 20000);
return { shownAtStart, hiddenAfterClose, shownAgain };
