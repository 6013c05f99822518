// The editor's derived values and its new-list rule, apart from the form so they can be
// checked on their own.

import { findListName, listErrorText, maxLists, validateListName } from "../../core/lists";
import { leadPresets } from "../../core/model";
import type { TaskItem } from "../../core/views";
import { invalidEditFields, type EditDraft, type EditField } from "../format/edit";
import { parseLeadInput } from "../format/time";
import { detailTexts } from "./texts";

/** A timed draft rings at a clock time; only such a draft offers and keeps a lead time. */
export function isTimed(draft: EditDraft): boolean {
  return draft.keepRepeat || (draft.date !== "" && draft.time !== "");
}

export function endRowShown(draft: EditDraft): boolean {
  return draft.time !== "" && (draft.keepRepeat || draft.date !== "");
}

/** The lead the form stands for: the custom text while its field is open and valid, else the draft's. */
export function leadValue(draft: EditDraft, customText: string | null): number {
  if (customText !== null) {
    const parsed = parseLeadInput(customText);
    if (parsed !== null) return parsed;
  }
  return draft.leadMin;
}

export function isCustomLead(value: number): boolean {
  return !leadPresets.includes(value);
}

export function customInvalid(draft: EditDraft, customText: string | null): boolean {
  return isTimed(draft) && customText !== null && parseLeadInput(customText) === null;
}

export function listChoices(listNames: readonly string[], draftList: string | null): string[] {
  if (draftList === null || findListName(listNames, draftList) !== null) return [...listNames];
  return [...listNames, draftList];
}

export interface SaveBlock {
  blocked: boolean;
  invalid: EditField[];
}

/** Save stays off while saving, while the custom lead is invalid, and while a date or time field holds unreadable text. */
export function saveBlock(item: TaskItem, draft: EditDraft, customText: string | null, saving: boolean): SaveBlock {
  const invalid = invalidEditFields(item, draft);
  return { blocked: saving || customInvalid(draft, customText) || invalid.length > 0, invalid };
}

/** The draft as saved: the lead is the form's lead for a timed draft, else none. */
export function draftToSave(draft: EditDraft, customText: string | null): EditDraft {
  return { ...draft, leadMin: isTimed(draft) ? leadValue(draft, customText) : 0 };
}

export type NewListCommit = { ok: true; list: string } | { ok: false; error: string };

/**
 * The new-list field's text as a choice: an existing list of that name (any letter case), else
 * the new name, which the save creates; a name that would make one list too many is refused here
 * so the save does not fail on it.
 */
export function commitNewList(text: string, listNames: readonly string[]): NewListCommit {
  const t = detailTexts();
  const checked = validateListName(text);
  if (!checked.ok) return { ok: false, error: checked.error === "empty" ? t.listEmpty : t.listTooLong };
  const name = checked.name;
  const existing = findListName(listNames, name);
  if (existing !== null) return { ok: true, list: existing };
  if (listNames.length >= maxLists) return { ok: false, error: listErrorText("limit") };
  return { ok: true, list: name };
}
