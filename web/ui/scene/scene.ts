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
