// The scene the root shows: the season's background for the colour scheme and the quote of the day.

import type { ColorScheme } from "../layout";
import autumnDark from "./art/autumn-dark.webp";
import autumn from "./art/autumn.webp";
import springDark from "./art/spring-dark.webp";
import spring from "./art/spring.webp";
import summerDark from "./art/summer-dark.webp";
import summer from "./art/summer.webp";
import winterDark from "./art/winter-dark.webp";
import winter from "./art/winter.webp";
import { quoteOfDay, sceneOfSeason } from "./quotes";
import { seasonOf, systemLocation, type SceneLocation, type Season } from "./season";

export const sceneBackgrounds: Record<ColorScheme, Record<Season, string>> = {
  light: { spring, summer, autumn, winter },
  dark: { spring: springDark, summer: summerDark, autumn: autumnDark, winter: winterDark },
};

export interface Scene {
  season: Season;
  url: string;
  quote: string;
}

export function computeScene(now: number, scheme: ColorScheme, location: SceneLocation | null = systemLocation()): Scene {
  const season = seasonOf(now, location);
  return { season, url: sceneBackgrounds[scheme][season], quote: quoteOfDay(sceneOfSeason(season), now) };
}

// Held from the start of its decoding to the window's first frame, so the decoded picture is
// still there when the wall first paints.
const earlyPictures = new Set<HTMLImageElement>();

/**
 * Starts decoding the picture the wall is about to show, at start-up while the page still waits
 * on the host: decoded only when the wall first paints, it held the window's first frame back by
 * 50-100 ms. Only the picture is chosen here, so no text of the scene depends on the language yet.
 */
export function decodeScenePicture(now: number, scheme: ColorScheme): void {
  if (typeof Image !== "function") return;
  const image = new Image();
  if (typeof image.decode !== "function") return;
  image.src = sceneBackgrounds[scheme][seasonOf(now, systemLocation())];
  earlyPictures.add(image);
  // A picture that cannot be decoded now fails again, and is handled, where the wall shows it.
  image.decode().catch(() => {});
}

/** Lets the early decoding's image go once the wall holds the picture itself. */
export function releaseScenePicture(): void {
  earlyPictures.clear();
}
