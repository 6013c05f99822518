// What one row shows, computed from the item, the section it sits in and the screen state, so
// the row component only draws it.

import { rowListLabel } from "../../core/lists";
import { normalizePlace } from "../../core/model";
import type { Section, SectionKey, TaskItem } from "../../core/views";
import { earlyAlertNote, isOpenOccurrence, isRinging, rangeIfMoved, rowTimeText } from "../format/rows";
import { describeRule } from "../format/rules";
import { formatSectionDate } from "../format/time";
import { nextDayStart } from "../../core/days";
import { categoryIconOf, fallbackIcon } from "../icons/categories";
import { hasIcon } from "../icons/Icon";
import { taskRowTexts } from "./texts";

/** The occurrence ids whose rows play the check animation, the collapse or the creation highlight. */
export interface RowEffects {
  completing: string | null;
  collapsing: string | null;
  flash: string | null;
}

export interface RowView {
  checked: boolean;
  classes: string;
  glyph: string;
  place: string | null;
  repeats: boolean;
  meta: string;
  strong: boolean;
  time: string;
  timeAccent: boolean;
  ring: string | null;
  checkLabel: string;
  checkTitle: string;
}

export interface RowInput {
  sectionKey: SectionKey;
  item: TaskItem;
  now: number;
  isNext: boolean;
  selected: boolean;
  effects: RowEffects;
  listFilter: string | null;
}

/** The category glyph of a title, or the pencil when the table lacks the category's icon. */
export function rowGlyph(title: string): string {
  const name = categoryIconOf(title);
  return hasIcon(name) ? name : fallbackIcon;
}

/** The meta parts in their order: repeat rule, list, moved range, snooze count. */
export function rowMetaParts(sectionKey: SectionKey, item: TaskItem, listFilter: string | null): string[] {
  const { task, occ } = item;
  const parts: string[] = [];
  if (task.recurrence !== null) parts.push(describeRule(task.recurrence));
  const list = rowListLabel(task.list, listFilter);
  if (list !== null) parts.push(`#${list}`);
  if (sectionKey !== "done") {
    const moved = rangeIfMoved(item);
    if (moved !== null) parts.push(moved);
  }
  if (occ.snoozeCount >= 1) parts.push(taskRowTexts().snoozed(occ.snoozeCount));
  return parts;
}

/** Whether the row has its second line; cheap, because the windowed list asks it of every row. */
export function hasMetaLine(sectionKey: SectionKey, item: TaskItem, listFilter: string | null): boolean {
  const { task, occ } = item;
  if (task.recurrence !== null || occ.snoozeCount >= 1 || normalizePlace(task.place) !== null) return true;
  if (rowListLabel(task.list, listFilter) !== null) return true;
  return sectionKey !== "done" && occ.alertAt !== occ.plannedAt && rangeIfMoved(item) !== null;
}

export function rowView({ sectionKey, item, now, isNext, selected, effects, listFilter }: RowInput): RowView {
  const t = taskRowTexts();
  const { task, occ } = item;
  const id = occ.id;
  const completed = occ.state === "completed";
  const completing = effects.completing === id;
  const collapsing = effects.collapsing === id;
  // The circle fills and the time loses its accent at once, before the store reports the completion.
  const checked = completed || completing || collapsing;
  const ringing = isRinging(item, now);
  const timeText = rowTimeText(sectionKey, item, now);
  const classes = [
    "row",
    completed ? "is-done" : "",
    isNext && !checked ? "is-next" : "",
    occ.state === "missed" ? "is-missed" : "",
    selected ? "is-selected" : "",
    completing ? "is-completing" : "",
    collapsing ? "is-collapsing" : "",
    effects.flash === id ? "is-flash" : "",
  ];
  const place = normalizePlace(task.place);
  const meta = rowMetaParts(sectionKey, item, listFilter).join(" · ");
  if (place !== null || meta !== "") classes.push("has-meta");
  return {
    checked,
    classes: classes.filter(Boolean).join(" "),
    glyph: rowGlyph(task.title),
    place,
    repeats: task.recurrence !== null,
    meta,
    strong: task.alertMode === "strong" && occ.state !== "noted",
    time: ringing && !checked && timeText !== "" ? t.ringing(timeText) : timeText,
    timeAccent: !checked && (isNext || ringing || sectionKey === "overdue"),
    ring: sectionKey === "done" ? null : earlyAlertNote(item, now),
    checkLabel: completed ? t.completed : t.completeTitle(task.title),
    checkTitle: completed ? t.completed : t.complete,
  };
}

export type RowMenuCommand = "complete" | "snooze" | "edit" | "delete";

/** The row menu's entries in order; null is the separator. */
export function rowMenuEntries(item: TaskItem): (RowMenuCommand | null)[] {
  const entries: (RowMenuCommand | null)[] = [];
  if (item.occ.state !== "completed") entries.push("complete");
  if (isOpenOccurrence(item)) entries.push("snooze");
  entries.push("edit", null, "delete");
  return entries;
}

export interface SectionHead {
  title: string;
  /** The overdue section's number after its title. */
  num: string | null;
  /** Today's or tomorrow's date after two spaces. */
  date: string | null;
  /** The count at the right; none for overdue. */
  count: string | null;
}

export function sectionHead(section: Section, now: number, isDone: boolean): SectionHead {
  const t = taskRowTexts();
  const n = section.items.length;
  let title = section.title;
  if (!isDone) {
    if (section.key === "overdue") title = t.overdue;
    else if (section.key === "notes") title = t.notes;
    else if (section.key === "done") title = t.completed;
  }
  let date: string | null = null;
  if (!isDone && section.key === "today") date = formatSectionDate(now);
  if (!isDone && section.key === "tomorrow") date = formatSectionDate(nextDayStart(now));
  return {
    title,
    num: !isDone && section.key === "overdue" ? String(n) : null,
    date,
    count: section.key === "overdue" && !isDone ? null : t.count(n),
  };
}
