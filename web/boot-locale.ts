// The boot step that settles the UI language and the regional preferences before any screen
// module runs, so the first render is already in the final language.

import { invoke as frameworkInvoke } from "./framework";
import {
  pickLanguage,
  readLocalePrefs,
  set24HourClock,
  setFirstWeekday,
  setLanguage,
  setLanguageTag,
  setRegion,
  type LocalePrefs,
  type UiLanguage,
} from "./locale";

export interface LocaleBootDeps {
  invoke: (cmd: string) => Promise<unknown>;
  /** The browser's preferred languages: only the fallback when the host cannot answer. */
  browserLanguages: () => readonly unknown[];
  setDocumentLanguage: (tag: string) => void;
  warn: (...args: unknown[]) => void;
}

function browserLanguages(): readonly unknown[] {
  const nav = (globalThis as { navigator?: { languages?: readonly unknown[]; language?: unknown } }).navigator;
  if (nav === undefined) return [];
  if (Array.isArray(nav.languages) && nav.languages.length > 0) return nav.languages;
  return [nav.language];
}

const defaultDeps: LocaleBootDeps = {
  invoke: (cmd) => frameworkInvoke(cmd),
  browserLanguages,
  setDocumentLanguage: (tag) => {
    document.documentElement.lang = tag;
  },
  warn: (...args) => console.warn(...args),
};

export async function initLocale(overrides: Partial<LocaleBootDeps> = {}): Promise<UiLanguage> {
  const deps: LocaleBootDeps = { ...defaultDeps, ...overrides };
  let language = pickLanguage(deps.browserLanguages());
  try {
    const answer = await deps.invoke("ui_lang");
    if (answer === "zh" || answer === "en") language = answer;
    else deps.warn("[lang] ui_lang 返回值不认识，退回 navigator.languages", answer);
  } catch (error) {
    deps.warn("[lang] ui_lang 调用失败，退回 navigator.languages", error);
  }
  setLanguage(language);

  let prefs: LocalePrefs;
  try {
    prefs = readLocalePrefs(await deps.invoke("ui_locale_prefs"));
  } catch (error) {
    deps.warn("[lang] ui_locale_prefs 调用失败，地区 / 时钟 / 一周起始按默认", error);
    prefs = readLocalePrefs(null);
  }
  setRegion(prefs.region);
  set24HourClock(prefs.uses24HourClock);
  setFirstWeekday(prefs.firstWeekday);
  setLanguageTag(prefs.languageTag);

  deps.setDocumentLanguage(language === "en" ? "en" : "zh-Hans");
  return language;
}
