// Waits until the page has received three "menu" events (bounded) and answers what it received.
const deadline = Date.now() + 10000;
while ((window.__menuSeen || []).length < 3 && Date.now() < deadline) {
  await new Promise((r) => setTimeout(r, 50));
}
// A moment more, so an event that should not have come has had its chance to arrive.
await new Promise((r) => setTimeout(r, 300));
return window.__menuSeen || [];
