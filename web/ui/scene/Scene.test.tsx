// @vitest-environment jsdom
import { act } from "react";
import { createRoot, type Root } from "react-dom/client";
import { afterEach, beforeEach, expect, it } from "vitest";
import { setLanguage } from "../../locale";
import { SceneQuote } from "./SceneQuote";
import { SceneWall } from "./SceneWall";
import { sceneQuotes } from "./quotes";
import { systemTimeZone } from "./season";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

let host: HTMLDivElement;
let root: Root;

beforeEach(() => {
  setLanguage("en");
  host = document.createElement("div");
  document.body.append(host);
  root = createRoot(host);
});

afterEach(() => {
  act(() => root.unmount());
  host.remove();
  setLanguage("zh");
});

// Mid-January and mid-July: opposite seasons in the two hemispheres, never spring or autumn.
const january = new Date(2026, 0, 15, 12).getTime();
const july = new Date(2026, 6, 15, 12).getTime();

it("draws the wall behind the panes, out of the accessibility tree, draggable, and swaps it with the scheme", () => {
  act(() => root.render(<SceneWall scheme="light" now={january} />));
  const wall = host.querySelector<HTMLElement>(".scene-wall")!;
  expect(wall.getAttribute("aria-hidden")).toBe("true");
  expect(wall.hasAttribute("data-drag-region")).toBe(true);
  const season = wall.dataset.season;
  expect(["winter", "summer"]).toContain(season);
  expect(wall.style.backgroundImage).toContain(`${season}.webp`);

  act(() => root.render(<SceneWall scheme="dark" now={january} />));
  const night = host.querySelector<HTMLElement>(".scene-wall")!;
  expect(night.dataset.season).toBe(season);
  expect(night.style.backgroundImage).toContain(`${season}-dark.webp`);

  act(() => root.render(<SceneWall scheme="dark" now={july} />));
  expect(host.querySelector<HTMLElement>(".scene-wall")!.dataset.season).not.toBe(season);
});

it("shows the quote of the day as a paragraph", () => {
  act(() => root.render(<SceneQuote now={january} />));
  const quote = host.querySelector("p.scene-quote")!;
  const southern = (systemTimeZone() ?? "").startsWith("Australia/");
  const scene = southern ? "summer" : "pine";
  expect(sceneQuotes()[scene].map((q) => q.text)).toContain(quote.textContent);
});
