// The quote of the day at the top of the list pane.

import { quoteOfDay, sceneOfSeason } from "./quotes";
import { seasonOf, systemLocation } from "./season";
import "./scene.css";

export function SceneQuote({ now }: { now: number }) {
  return <p className="scene-quote">{quoteOfDay(sceneOfSeason(seasonOf(now, systemLocation())), now)}</p>;
}
