// A task and its first occurrence from one typed line.

import { normalizeDurationMin, normalizeLeadMin, normalizePlace, type AlertMode, type AppState, type Occurrence, type Task } from "../model";
import { assignList } from "../lists";
import { parseEntry } from "../parse/entry";
import { initialWaveAlarmIds } from "../../reminders";
import { resolveFireTime } from "./fireTime";
import { reconcileDigest, scheduleOccurrence } from "./reconcile";
import { refuse, resultOf, TaskOpError, type ActionContext, type ActionResult } from "./types";

export async function addTask(
  state: AppState,
  text: string,
  alertMode: AlertMode,
  ctx: ActionContext,
  list: string | null = null,
): Promise<ActionResult & { created: Occurrence }> {
  const { now } = ctx;
  if (!Number.isFinite(now)) throw refuse("timePassed");
  const parse = parseEntry(text, new Date(now));
  const title = parse.title.trim();
  if (title === "") throw refuse("emptyInput");
  const time = resolveFireTime(parse, now);
  if (time.expired) throw refuse("timePassed");

  const plain = time.isNote || time.dateOnly;
  const task: Task = {
    id: ctx.newId(),
    title,
    rawInput: text,
    plannedAt: time.fireAt,
    recurrence: parse.recurrence,
    alertMode: time.dateOnly ? "gentle" : alertMode === "strong" ? "strong" : "gentle",
    createdAt: now,
    deletedAt: null,
    list: null,
    listAt: 0,
    durationMin: plain ? null : normalizeDurationMin(parse.durationMin),
    place: normalizePlace(parse.place),
    leadMin: plain ? 0 : normalizeLeadMin(parse.leadMin),
  };
  const id = ctx.newId();
  const state0 = time.isNote ? "noted" : "scheduled";
  const occurrence: Occurrence = {
    id,
    taskId: task.id,
    plannedAt: time.fireAt,
    alertAt: time.fireAt,
    state: state0,
    waveAlarmIds: time.isNote
      ? []
      : initialWaveAlarmIds(task, { id, alertAt: time.fireAt, plannedAt: time.fireAt, state: state0, dateOnly: time.dateOnly }, now),
    snoozeCount: 0,
    completedAt: null,
    dateOnly: time.dateOnly,
  };
  let next: AppState = { ...state, tasks: [...state.tasks, task], occurrences: [...state.occurrences, occurrence] };
  if (list !== null) {
    // Checked before any notifier call: a list that cannot be added refuses the whole line.
    const filed = assignList(next, task.id, list, now);
    if (!filed.ok) throw new TaskOpError("list", filed.error);
    next = filed.state;
  }
  const warnings = time.dateOnly ? await reconcileDigest(next, ctx) : await scheduleOccurrence(next, task, occurrence, ctx);
  return { ...resultOf(state, next, warnings, occurrence), created: occurrence };
}
