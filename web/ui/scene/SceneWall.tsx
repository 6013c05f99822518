// The painted landscape behind the panes. A press on it drags the window; assistive technology
// skips it. A new picture (season or scheme changed) fades in unless motion is reduced.

import { useEffect, useMemo } from "react";
import type { ColorScheme } from "../layout";
import { frostResizeMs, renderFrost } from "./frost";
import { computeScene } from "./scene";
import "./scene.css";

/** The style variable the frosted panes take their glass from (root/app.css). */
export const frostVariable = "--scene-frost";

/**
 * Computes the panes' glass for the picture and the window's size, and again after a resize has
 * settled. Until the first one is ready (or where it cannot be drawn) the panes show their base
 * colour, as they do while the wall itself fades in; a newer picture or size always wins.
 */
function useSceneFrost(url: string): void {
  useEffect(() => {
    const root = document.documentElement;
    let latest = 0;
    let timer: ReturnType<typeof setTimeout> | undefined;
    const draw = () => {
      const run = ++latest;
      renderFrost(url, window.innerWidth, window.innerHeight).then(
        (frost) => {
          if (run !== latest) return;
          if (frost === null) root.style.removeProperty(frostVariable);
          else root.style.setProperty(frostVariable, `url("${frost}")`);
        },
        () => {
          if (run === latest) root.style.removeProperty(frostVariable);
        },
      );
    };
    draw();
    const onResize = () => {
      clearTimeout(timer);
      timer = setTimeout(draw, frostResizeMs);
    };
    window.addEventListener("resize", onResize);
    return () => {
      latest += 1;
      clearTimeout(timer);
      window.removeEventListener("resize", onResize);
    };
  }, [url]);
}

export function SceneWall({ scheme, now }: { scheme: ColorScheme; now: number }) {
  const scene = useMemo(() => computeScene(now, scheme), [now, scheme]);
  useSceneFrost(scene.url);
  return (
    <div
      key={scene.url}
      className="scene-wall"
      data-season={scene.season}
      data-drag-region
      aria-hidden="true"
      style={{ backgroundImage: `url("${scene.url}")` }}
    />
  );
}
