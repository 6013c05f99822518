// @vitest-environment jsdom
import { act } from "react";
import { createRoot, type Root } from "react-dom/client";
import { afterEach, beforeEach, expect, it, vi } from "vitest";
import { frostResizeMs } from "./frost";
import { frostVariable, SceneWall } from "./SceneWall";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

// Each drawing of the glass waits until the test settles it.
const drawings: { url: string; settle: (frost: string | null) => void; fail: () => void }[] = [];
vi.mock("./frost", async (original) => ({
  ...(await original<typeof import("./frost")>()),
  renderFrost: (url: string) =>
    new Promise<string | null>((resolve, reject) => drawings.push({ url, settle: resolve, fail: () => reject(new Error("no picture")) })),
}));

let host: HTMLDivElement;
let root: Root;
const january = new Date(2026, 0, 15, 12).getTime();
const glass = () => document.documentElement.style.getPropertyValue(frostVariable);

beforeEach(() => {
  vi.useFakeTimers();
  drawings.length = 0;
  document.documentElement.style.removeProperty(frostVariable);
  host = document.createElement("div");
  document.body.append(host);
  root = createRoot(host);
});

afterEach(() => {
  act(() => root.unmount());
  host.remove();
  vi.useRealTimers();
});

it("gives the panes the glass drawn for the wall's picture, and a newer drawing always wins", async () => {
  act(() => root.render(<SceneWall scheme="light" now={january} />));
  expect(drawings).toHaveLength(1);
  expect(glass()).toBe("");
  const picture = drawings[0]!.url;

  // A resize draws again once it has settled; the older drawing finishing last changes nothing.
  act(() => void window.dispatchEvent(new Event("resize")));
  act(() => void window.dispatchEvent(new Event("resize")));
  expect(drawings).toHaveLength(1);
  act(() => void vi.advanceTimersByTime(frostResizeMs));
  expect(drawings).toHaveLength(2);
  await act(async () => drawings[1]!.settle("data:image/png;base64,NEW"));
  await act(async () => drawings[0]!.settle("data:image/png;base64,OLD"));
  expect(glass()).toBe('url("data:image/png;base64,NEW")');

  // The other scheme's picture is drawn; until it is ready the panes keep the glass they have.
  act(() => root.render(<SceneWall scheme="dark" now={january} />));
  expect(drawings).toHaveLength(3);
  expect(drawings[2]!.url).not.toBe(picture);
  expect(glass()).toBe('url("data:image/png;base64,NEW")');
  await act(async () => drawings[2]!.settle("data:image/png;base64,DARK"));
  expect(glass()).toBe('url("data:image/png;base64,DARK")');
});

it("falls back to the panes' base colour when the glass cannot be drawn", async () => {
  act(() => root.render(<SceneWall scheme="light" now={january} />));
  await act(async () => drawings[0]!.settle("data:image/png;base64,A"));
  act(() => void window.dispatchEvent(new Event("resize")));
  act(() => void vi.advanceTimersByTime(frostResizeMs));
  await act(async () => drawings[1]!.fail());
  expect(glass()).toBe("");
  act(() => void window.dispatchEvent(new Event("resize")));
  act(() => void vi.advanceTimersByTime(frostResizeMs));
  await act(async () => drawings[2]!.settle(null));
  expect(glass()).toBe("");
});
