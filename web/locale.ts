// The UI language and the regional preferences, settled once at boot and read by every
// module's text table and by the date and time formats.

import { isPlainObject, ownValue } from "./core/shape";

export type UiLanguage = "zh" | "en";

export interface LocalePrefs {
  region: string | null;
  uses24HourClock: boolean | null;
  firstWeekday: number | null;
  languageTag: string | null;
}

let currentLanguage: UiLanguage = "zh";
let region: string | null = null;
let clock24: boolean | null = null;

export function setLanguage(lang: UiLanguage): void {
  currentLanguage = lang;
}

export function currentUiLanguage(): UiLanguage {
  return currentLanguage;
}

export function isEnglish(): boolean {
  return currentLanguage === "en";
}

/** Same rule as the bridge: the first non-empty tag decides; Chinese unless it names another language. */
export function pickLanguage(tags: readonly unknown[]): UiLanguage {
  const first = tags.find((t): t is string => typeof t === "string" && t.length > 0);
  if (first === undefined) return "zh";
  return first.toLowerCase().startsWith("zh") ? "zh" : "en";
}

/** A text value is either fixed or built from its parameters. */
export type TextValue = string | ((...args: never[]) => string);

/**
 * Both columns share their keys. The column is looked up at the moment of use, so a table
 * made before the boot settled the language still answers in the right one.
 */
export function textTable<T extends Record<string, TextValue>>(table: { zh: T; en: { [K in keyof T]: T[K] } }): () => T {
  return () => (currentLanguage === "en" ? table.en : table.zh);
}

export function pickText(zh: string, en: string): string {
  return currentLanguage === "en" ? en : zh;
}

export function setRegion(value: unknown): void {
  region = typeof value === "string" && /^[A-Za-z]{2}$/.test(value) ? value.toUpperCase() : null;
}

export function currentRegion(): string | null {
  return region;
}

export const monthFirstRegions: readonly string[] = ["US", "PR", "VI", "GU", "AS", "MP", "UM", "CA", "PH", "FM", "MH", "PW"];

export function prefersMonthFirst(): boolean {
  return region === null || monthFirstRegions.includes(region);
}

export function set24HourClock(value: unknown): void {
  clock24 = typeof value === "boolean" ? value : null;
}

/** Chinese always uses the 24-hour clock; English only when the system says so. */
export function is24HourClock(): boolean {
  if (currentLanguage === "zh") return true;
  return clock24 === true;
}

// No screen depends on these two; they are accepted so the boot can apply every preference.
export function setFirstWeekday(_value: unknown): void {}
export function setLanguageTag(_value: unknown): void {}

export function readLocalePrefs(value: unknown): LocalePrefs {
  const none: LocalePrefs = { region: null, uses24HourClock: null, firstWeekday: null, languageTag: null };
  if (!isPlainObject(value)) return none;
  const regionValue = ownValue(value, "region");
  const clock = ownValue(value, "uses24HourClock");
  const weekday = ownValue(value, "firstWeekday");
  const tag = ownValue(value, "languageTag");
  return {
    region: typeof regionValue === "string" && regionValue.length > 0 ? regionValue : null,
    uses24HourClock: typeof clock === "boolean" ? clock : null,
    firstWeekday: typeof weekday === "number" ? weekday : null,
    languageTag: typeof tag === "string" && tag.length > 0 ? tag : null,
  };
}
