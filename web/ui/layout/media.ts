// The live values the layout follows: the window's inner width, the system colour scheme and the
// reduced-motion request. Each re-renders its users the moment the value changes.

import { useSyncExternalStore } from "react";

export type ColorScheme = "light" | "dark";

export const darkSchemeQuery = "(prefers-color-scheme: dark)";
export const reducedMotionQuery = "(prefers-reduced-motion: reduce)";

function mediaMatches(query: string): boolean {
  return typeof window.matchMedia === "function" && window.matchMedia(query).matches;
}

function subscribeMedia(query: string) {
  return (onChange: () => void): (() => void) => {
    if (typeof window.matchMedia !== "function") return () => {};
    const list = window.matchMedia(query);
    list.addEventListener("change", onChange);
    return () => list.removeEventListener("change", onChange);
  };
}

const subscribeDark = subscribeMedia(darkSchemeQuery);
const subscribeReduced = subscribeMedia(reducedMotionQuery);

export function prefersReducedMotion(): boolean {
  return mediaMatches(reducedMotionQuery);
}

export function currentColorScheme(): ColorScheme {
  return mediaMatches(darkSchemeQuery) ? "dark" : "light";
}

export function useColorScheme(): ColorScheme {
  return useSyncExternalStore(subscribeDark, currentColorScheme);
}

export function useReducedMotion(): boolean {
  return useSyncExternalStore(subscribeReduced, prefersReducedMotion);
}

function subscribeResize(onChange: () => void): () => void {
  window.addEventListener("resize", onChange);
  return () => window.removeEventListener("resize", onChange);
}

export function useWindowWidth(): number {
  return useSyncExternalStore(subscribeResize, () => window.innerWidth);
}
