// What the composer derives from its line on every change: the known lists, the list the line
// goes to, the preview of the parse, the list bar and what its keys mean. Pure, so the
// component only holds state and draws.

import { computeListBar, completeListTag, extractListTag, type ListBarModel } from "../../core/list-tags";
import { findListName } from "../../core/lists";
import { parseEntry } from "../../core/parse/entry";
import { logSplitFailure, splitMulti } from "../../core/parse/split";
import type { ParseResult } from "../../core/parse/types";
import { buildSplitSummary, splitChipText, type SplitSummary } from "../format/split-summary";
import { hintChip, type HintChip } from "../format/hint";

/** The list chosen for this line: undefined while none was chosen; null is "no list". */
export type ChosenList = string | null | undefined;

/** The list names, then the names completed with the "#" bar that are not lists yet. */
export function knownLists(listNames: readonly string[], newNames: readonly string[]): string[] {
  const out = [...listNames];
  for (const name of newNames) if (findListName(out, name) === null) out.push(name);
  return out;
}

export interface ResolvedInput {
  /** The line without its tags, trimmed: what is sent. */
  raw: string;
  list: string | null;
}

/**
 * While typing (live) a tag still being typed at the very end does not count; on submit it
 * does. A chosen list wins over the tags, and the tags over the view's list.
 */
export function resolveComposerInput(
  text: string,
  known: readonly string[],
  chosen: ChosenList,
  currentList: string | null,
  live: boolean,
): ResolvedInput {
  const source = live ? text.trimStart() : text.trim();
  const tagged = extractListTag(source, known, { live });
  const list = chosen !== undefined ? chosen : (tagged.list ?? currentList);
  return { raw: tagged.text.trim(), list };
}

export interface SplitPreview {
  text: string;
  card: SplitSummary;
  count: number;
}

export interface ComposerPreview {
  parse: ParseResult;
  chip: HintChip;
  split: SplitPreview | null;
}

export function composerPreview(raw: string, now: number): ComposerPreview {
  const parts = splitMulti(raw, new Date(now), logSplitFailure);
  const parse = parts[0]?.parse ?? parseEntry(raw, new Date(now));
  const split = parts.length >= 2 ? { text: splitChipText(parts, now), card: buildSplitSummary(parts, now), count: parts.length } : null;
  return { parse, chip: hintChip(parse, now), split };
}

export interface ListBarOption {
  name: string;
  /** The "#" bar's offer to make a new list of what was typed. */
  create: boolean;
}

export function listBarOptions(bar: ListBarModel | null): ListBarOption[] {
  if (bar === null) return [];
  if (bar.kind === "suggest") return bar.names.map((name) => ({ name, create: false }));
  const options = bar.matches.map((name) => ({ name, create: false }));
  if (bar.create !== null) options.push({ name: bar.create, create: true });
  return options;
}

export interface ListBarInputs {
  text: string;
  pickerOpen: boolean;
  known: readonly string[];
  title: string;
  list: string | null;
  dismissed: boolean;
  history: readonly { title: string; list: string }[];
}

export function composerListBar(i: ListBarInputs): ListBarModel | null {
  if (i.text.trim() === "" || i.pickerOpen) return null;
  return computeListBar({ rawInput: i.text, known: i.known, chosen: i.list, dismissed: i.dismissed, title: i.title, history: i.history });
}

export interface ListBarChoice {
  text: string;
  newNames: string[];
  chosen: ChosenList;
}

/**
 * A "#" bar completes the tag in the line (a new name is remembered for this line); a
 * suggestion, or a bar without a name, chooses the list for the line.
 */
export function chooseListBarOption(
  bar: ListBarModel,
  option: ListBarOption,
  text: string,
  known: readonly string[],
  newNames: readonly string[],
  chosen: ChosenList,
): ListBarChoice {
  if (bar.kind === "hash" && option.name !== "") {
    const isNew = findListName(known, option.name) === null;
    return { text: completeListTag(text, bar.start, option.name), newNames: isNew ? [...newNames, option.name] : [...newNames], chosen: undefined };
  }
  return { text, newNames: [...newNames], chosen: option.name === "" ? chosen : option.name };
}

export type ComposerKeyAction = "next" | "previous" | "choose" | "dismiss" | "submit" | "clear" | null;

export interface ComposerKey {
  key: string;
  ctrlKey: boolean;
  metaKey: boolean;
}

/** What a key in the input means; the list bar takes its keys first while it offers options. */
export function composerKeyAction(e: ComposerKey, barKind: ListBarModel["kind"] | null, optionCount: number): ComposerKeyAction {
  const command = e.ctrlKey || e.metaKey;
  if (barKind !== null && optionCount > 0) {
    if (e.key === "ArrowDown") return "next";
    if (e.key === "ArrowUp") return "previous";
    if (e.key === "Tab" || (e.key === "Enter" && !command && barKind === "hash")) return "choose";
    if (e.key === "Escape") return "dismiss";
  }
  if (e.key === "Enter" && !command) return "submit";
  if (e.key === "Escape") return "clear";
  return null;
}

export function cycleIndex(index: number, step: number, count: number): number {
  return count === 0 ? 0 : (((index + step) % count) + count) % count;
}
