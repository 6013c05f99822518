export { SceneWall } from "./SceneWall";
export { SceneQuote } from "./SceneQuote";
export { computeScene, sceneBackgrounds, type Scene } from "./scene";
export { quoteOfDay, sceneOfSeason, sceneQuotes, slotMatches, djb2, pickByDay, type Quote, type HourSlot, type SceneName } from "./quotes";
export { seasonOf, seasonMonth, isSouthernHemisphere, southernTimeZones, southernZonePrefixes, systemTimeZone, type Season, type SceneLocation } from "./season";
