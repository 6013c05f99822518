// The painted landscape behind the panes. A press on it drags the window; assistive technology
// skips it. A new picture (season or scheme changed) fades in unless motion is reduced.

import { useMemo } from "react";
import type { ColorScheme } from "../layout";
import { computeScene } from "./scene";
import "./scene.css";

export function SceneWall({ scheme, now }: { scheme: ColorScheme; now: number }) {
  const scene = useMemo(() => computeScene(now, scheme), [now, scheme]);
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
