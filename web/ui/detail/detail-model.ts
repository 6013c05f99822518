// What the read-only detail view shows for one item, computed here so the view only draws it.

import { normalizeLeadMin, normalizePlace } from "../../core/model";
import type { TaskItem } from "../../core/views";
import { isOpenOccurrence, leadLabel, rangeIfMoved, rangeIfOnTime, statusOf, withRangeEnd, type RowStatus } from "../format/rows";
import { describeRule } from "../format/rules";
import { formatDetailDate, formatDetailWhen } from "../format/time";
import { categoryIconOf, fallbackIcon } from "../icons/categories";
import { hasIcon } from "../icons/Icon";
import { detailTexts } from "./texts";

export interface DetailModel {
  status: RowStatus;
  /** The list chip's name, or null without a list. */
  list: string | null;
  glyph: string;
  /** Null for a note: no mode chip and no mode field. */
  mode: "strong" | "gentle" | null;
  modeText: string | null;
  timeText: string;
  range: string | null;
  lead: string | null;
  place: string | null;
  /** Null when the task does not repeat. */
  repeat: string | null;
  rawInput: string | null;
  /** The when card shows a time range, which takes a smaller type. */
  whenIsRange: boolean;
  showActions: boolean;
  canSnooze: boolean;
}

export function detailModel(item: TaskItem, now: number): DetailModel {
  const t = detailTexts();
  const { task, occ } = item;
  const noted = occ.state === "noted";
  const strong = task.alertMode === "strong";
  let modeText: string | null = null;
  if (!noted) modeText = strong ? t.strongDesc : occ.dateOnly ? t.gentleDateOnlyDesc : t.gentleDesc;
  let timeText: string;
  if (noted) timeText = t.noTime;
  else if (occ.dateOnly) timeText = t.dateOnlyField(formatDetailDate(occ.alertAt, now));
  else timeText = withRangeEnd(formatDetailWhen(occ.alertAt, now), occ.alertAt, rangeIfOnTime(item));
  const typed = task.rawInput.trim();
  const glyph = categoryIconOf(task.title);
  return {
    status: statusOf(item, now),
    list: task.list,
    glyph: hasIcon(glyph) ? glyph : fallbackIcon,
    mode: noted ? null : strong ? "strong" : "gentle",
    modeText,
    timeText,
    range: rangeIfMoved(item),
    lead: noted || occ.dateOnly ? null : leadLabel(normalizeLeadMin(task.leadMin)),
    place: normalizePlace(task.place),
    repeat: task.recurrence === null ? null : describeRule(task.recurrence),
    rawInput: typed !== "" && typed !== task.title ? task.rawInput.trim() : null,
    whenIsRange: !occ.dateOnly && rangeIfOnTime(item) !== null,
    showActions: occ.state !== "completed",
    canSnooze: isOpenOccurrence(item),
  };
}
