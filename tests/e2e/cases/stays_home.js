// No other origin is reachable: new windows, frames and navigation elsewhere are refused.
const opened = window.open("https://example.com/", "_blank");
const frame = document.createElement("iframe");
frame.src = "https://example.com/";
document.body.appendChild(frame);
await new Promise((r) => setTimeout(r, 1000));
let frameReachable;
try {
  frameReachable = frame.contentWindow.location.href;
} catch (e) {
  frameReachable = "cross-origin";
}
window.location.href = "https://example.com/";
await new Promise((r) => setTimeout(r, 1500));
return { openedWindow: opened !== null, frameLocation: frameReachable, location: window.location.href };
