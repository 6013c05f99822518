// Waits (bounded) until the root shows the colour scheme named by the page's global
// __wantScheme, and answers the scheme it shows then.
const deadline = Date.now() + 10000;
const seen = () => document.querySelector("#root > .app")?.dataset.scheme;
while (seen() !== window.__wantScheme && Date.now() < deadline) {
  await new Promise((r) => setTimeout(r, 50));
}
return seen() ?? null;
