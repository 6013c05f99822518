// The light and dark palettes and the font lists (fonts.ts) as style variables, installed once
// before the root view mounts.
// `data-scheme` on the app root follows the system appearance live; the media block covers the
// moment before the root carries it.

import { fontStyleText } from "./fonts";

export interface Palette {
  bg: string;
  card: string;
  text: string;
  sub: string;
  faded: string;
  accent: string;
  accentInk: string;
  accentSoft: string;
  line: string;
  chipBg: string;
  done: string;
  statusOk: string;
  danger: string;
  overdueDot: string;
  onAccent: string;
  onScene: string;
  onSceneInk: string;
  sceneCard: string;
  sceneTint: string;
  sceneLine: string;
  shadowFloat: Shadow;
}

export interface Shadow {
  color: string;
  opacity: number;
  radius: number;
  offsetY: number;
}

export const lightPalette: Palette = {
  bg: "#FFF9EF",
  card: "#FFFFFF",
  text: "#221F33",
  sub: "#736F86",
  faded: "#B8B4C4",
  accent: "#FFB400",
  accentInk: "#946000",
  accentSoft: "#FFF2CC",
  line: "#F0EAD9",
  chipBg: "#F6F1E4",
  done: "#FFB400",
  statusOk: "#946000",
  danger: "#E5484D",
  overdueDot: "#C9C3D4",
  onAccent: "#2B2200",
  onScene: "#FFFFFF",
  onSceneInk: "#221F33",
  sceneCard: "#FFFFFF66",
  sceneTint: "#FFF9EF26",
  sceneLine: "#FFFFFF99",
  shadowFloat: { color: "#3A2A00", opacity: 0.08, radius: 16, offsetY: 4 },
};

export const darkPalette: Palette = {
  bg: "#0F1220",
  card: "#1B2033",
  text: "#F3F1FA",
  sub: "#A6A3B8",
  faded: "#5E5B72",
  accent: "#FFC233",
  accentInk: "#FFD36A",
  accentSoft: "#2E2711",
  line: "#272C42",
  chipBg: "#242A40",
  done: "#FFC233",
  statusOk: "#FFD36A",
  danger: "#FF6B6B",
  overdueDot: "#5E5B72",
  onAccent: "#2B2200",
  onScene: "#FFFFFF",
  onSceneInk: "#221F33",
  sceneCard: "#1B203366",
  sceneTint: "#0F12208C",
  sceneLine: "#FFFFFF1F",
  shadowFloat: { color: "#000000", opacity: 0, radius: 16, offsetY: 4 },
};

export const radii = { sm: 10, md: 14, lg: 18, xl: 28, full: 999 } as const;

function kebab(key: string): string {
  return key.replace(/[A-Z]/g, (c) => `-${c.toLowerCase()}`);
}

export function shadowValue(s: Shadow): string {
  const alpha = Math.round(s.opacity * 255).toString(16).padStart(2, "0");
  return `0 ${s.offsetY}px ${2 * s.radius}px ${s.color}${alpha}`;
}

/** The palette as custom-property declarations, colours in table order, then the shadow. */
export function paletteVariables(p: Palette): string[] {
  const out: string[] = [];
  for (const [key, value] of Object.entries(p)) {
    if (key === "shadowFloat") continue;
    out.push(`--${kebab(key)}: ${value as string};`);
  }
  out.push(`--shadow-float: ${shadowValue(p.shadowFloat)};`);
  return out;
}

export function themeStyleText(): string {
  const light = paletteVariables(lightPalette).join(" ");
  const dark = paletteVariables(darkPalette).join(" ");
  const radiusVars = Object.entries(radii)
    .map(([name, px]) => `--r-${name}: ${px}px;`)
    .join(" ");
  return [
    `:root { color-scheme: light dark; ${radiusVars} ${light} }`,
    `@media (prefers-color-scheme: dark) { :root { ${dark} } }`,
    `[data-scheme='light'] { color-scheme: light; ${light} }`,
    `[data-scheme='dark'] { color-scheme: dark; ${dark} }`,
    fontStyleText(),
  ].join("\n");
}

export function injectThemeStyle(doc: Document = document): HTMLStyleElement {
  const style = doc.createElement("style");
  style.textContent = themeStyleText();
  doc.head.appendChild(style);
  return style;
}
