// Waits for the root, then shows the season named in `window.__sceneSeason` (null: the season
// of today). The pictures are found among the bundle's own assets, the way the page loaded them.
// Answers what the wall shows once its picture has been decoded.
const deadline = Date.now() + 10000;
let wall = document.querySelector(".scene-wall");
while ((wall === null || document.querySelector(".scene-quote") === null) && Date.now() < deadline) {
  await new Promise((r) => setTimeout(r, 50));
  wall = document.querySelector(".scene-wall");
}
if (wall === null) throw new Error("the scene never mounted");
const wanted = window.__sceneSeason ?? null;
const scheme = document.querySelector("#root > .app").dataset.scheme;
if (wanted !== null && wanted !== wall.dataset.season) {
  // The bundle names each picture "<season>[-dark]-<hash>.webp"; read them from the module text.
  const scripts = [...document.querySelectorAll("script[type=module], link[rel=modulepreload]")].map((s) => s.src || s.href);
  const urls = new Set();
  for (const src of scripts) {
    const text = await (await fetch(src)).text();
    for (const m of text.matchAll(/\/assets\/[a-z]+(?:-dark)?-[\w-]+\.webp/g)) urls.add(m[0]);
  }
  const name = new RegExp(`/assets/${wanted}${scheme === "dark" ? "-dark" : ""}-[\\w-]+\\.webp$`);
  const url = [...urls].find((u) => name.test(u) && (scheme === "dark" || !u.includes("-dark-")));
  if (url === undefined) throw new Error(`no picture for ${wanted} among ${[...urls].join(", ")}`);
  wall.style.backgroundImage = `url("${url}")`;
  wall.dataset.season = wanted;
}
const src = /url\("?([^")]+)"?\)/.exec(wall.style.backgroundImage)[1];
const image = new Image();
image.src = src;
await image.decode();
await new Promise((r) => setTimeout(r, 800));
return {
  season: wall.dataset.season,
  src,
  width: image.naturalWidth,
  height: image.naturalHeight,
  quote: document.querySelector(".scene-quote").textContent,
  scheme,
};
