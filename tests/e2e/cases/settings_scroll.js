// Scrolls the settings page to its end (for the second screenshot) and answers how far it went.
const scroller = document.querySelector(".settings-pane .pane-scroll");
scroller.scrollTop = scroller.scrollHeight;
await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
await new Promise((r) => setTimeout(r, 200));
return scroller.scrollTop;
