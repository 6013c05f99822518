// Tags (a tag sign followed by a list name) that file a typed line in a list, the completion of
// a tag while it is typed, and lists suggested for a title from the titles already filed.

import { codePointLength } from "./model";
import { findListName, maxLists, normalizeListName } from "./lists";

export interface ListTagResult {
  text: string;
  list: string | null;
}

export type ListBarModel =
  | { kind: "hash"; start: number; matches: string[]; create: string | null }
  | { kind: "suggest"; names: string[] };

const tagSignSet = new Set(["#", "＃"]);
const tagEndChars = new Set([..."，。！？；：、）)】」』,.!?;:"]);
const whiteSpace = /\s/u;

function endsTag(rest: string, live: boolean): boolean {
  if (rest === "") return !live;
  const c = String.fromCodePoint(rest.codePointAt(0) as number);
  return whiteSpace.test(c) || tagEndChars.has(c);
}

/** The line without its tags and the list of the last tag found (longest name first). */
export function extractListTag(text: string, names: readonly string[], options: { live: boolean }): ListTagResult {
  if (names.length === 0) return { text, list: null };
  const candidates = [...names].sort((a, b) => codePointLength(b) - codePointLength(a));
  let out = "";
  let list: string | null = null;
  let i = 0;
  while (i < text.length) {
    const c = text[i] as string;
    if (tagSignSet.has(c)) {
      const after = text.slice(i + 1);
      // Lower-casing may change a name's length, so the typed span is measured on the text.
      const found = candidates.find((name) => {
        const n = name.toLowerCase();
        return after.slice(0, n.length).toLowerCase() === n && endsTag(after.slice(n.length), options.live);
      });
      if (found !== undefined) {
        out += " ";
        list = found;
        i += 1 + found.toLowerCase().length;
        continue;
      }
    }
    out += c;
    i++;
  }
  if (list === null) return { text, list: null };
  return { text: out.replace(/\s+/gu, " ").trim(), list };
}

/** A tag being typed at the end of the text: what follows the sign and where the sign is. */
export function trailingListQuery(text: string): { query: string; start: number } | null {
  const m = /[#＃]([^\s#＃]+)$/u.exec(text);
  return m === null ? null : { query: m[1] as string, start: m.index };
}

export function matchListQuery(names: readonly string[], query: string): { matches: string[]; create: string | null } | null {
  const trimmed = query.trim();
  const q = trimmed.toLowerCase();
  const exact = q === "" ? null : findListName(names, trimmed);
  const starts = names.filter((n) => n !== exact && n.toLowerCase().startsWith(q));
  const inside = q === "" ? [] : names.filter((n) => n !== exact && !n.toLowerCase().startsWith(q) && n.toLowerCase().includes(q));
  if (exact !== null) return { matches: [exact, ...starts, ...inside], create: null };
  const matches = [...starts, ...inside];
  const normalized = normalizeListName(query);
  const create = normalized !== null && names.length < maxLists ? normalized : null;
  return matches.length === 0 && create === null ? null : { matches, create };
}

export function completeListTag(text: string, start: number, name: string): string {
  return `${text.slice(0, start)}#${name} `;
}

const ignoredForBigrams = /[\s\p{P}\p{S}]/gu;

export function titleBigrams(title: string): Set<string> {
  const points = [...title.toLowerCase().replace(ignoredForBigrams, "")];
  const out = new Set<string>();
  for (let i = 0; i + 1 < points.length; i++) out.add((points[i] as string) + (points[i + 1] as string));
  return out;
}

const minFiled = 3;
const minScore = 0.3;
const nearBest = 0.6;
const maxSuggestions = 2;

/** At most two lists for a title: names inside the title first, then the best scored lists. */
export function suggestLists(title: string, history: readonly { title: string; list: string }[], names: readonly string[]): string[] {
  const t = title.trim();
  if (t === "" || names.length === 0) return [];
  const lowerTitle = t.toLowerCase();
  const contained = names
    .filter((n) => lowerTitle.includes(n.toLowerCase()))
    .sort((a, b) => codePointLength(b) - codePointLength(a));

  const groups = new Map<string, Set<string>[]>();
  for (const entry of history) {
    const name = findListName(names, entry.list);
    if (name === null) continue;
    const group = groups.get(name);
    const bigrams = titleBigrams(entry.title);
    if (group === undefined) groups.set(name, [bigrams]);
    else group.push(bigrams);
  }
  const qualifying = [...groups].filter(([, titles]) => titles.length >= minFiled);
  const lists = qualifying.length;
  const listsWith = (b: string) => qualifying.filter(([, titles]) => titles.some((s) => s.has(b))).length;
  const scored: { name: string; score: number }[] = [];
  const wanted = titleBigrams(t);
  for (const [name, titles] of qualifying) {
    let score = 0;
    for (const b of wanted) {
      const having = titles.filter((s) => s.has(b)).length;
      if (having > 0) score += (having / titles.length) * Math.log((lists + 1) / listsWith(b));
    }
    if (score >= minScore) scored.push({ name, score });
  }
  // A stable sort keeps the order in which lists first appear in the history on ties.
  scored.sort((a, b) => b.score - a.score);
  const best = scored[0]?.score ?? 0;
  const kept = scored.filter((s) => s.score >= nearBest * best).map((s) => s.name);
  const out: string[] = [];
  for (const name of [...contained, ...kept]) if (!out.includes(name)) out.push(name);
  return out.slice(0, maxSuggestions);
}

export interface ListBarInput {
  rawInput: string;
  known: readonly string[];
  chosen: string | null;
  dismissed: boolean;
  title: string;
  history: readonly { title: string; list: string }[];
}

export function computeListBar(input: ListBarInput): ListBarModel | null {
  const tag = trailingListQuery(input.rawInput);
  if (tag !== null) {
    const found = matchListQuery(input.known, tag.query);
    return found === null ? null : { kind: "hash", start: tag.start, matches: found.matches, create: found.create };
  }
  if (input.chosen !== null || input.dismissed) return null;
  const names = suggestLists(input.title, input.history, input.known);
  return names.length === 0 ? null : { kind: "suggest", names };
}
