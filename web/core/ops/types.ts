// What every operation on the user's data is handed and what it answers.

import type { AppState, Occurrence } from "../model";
import type { Slicer } from "../slices";
import type { NotifRequest } from "../../reminders";
import { taskOpTexts, type TaskOpRefusal } from "./texts";

/**
 * The only way operations reach system notifications. The host's wrapper of the notification
 * commands has this shape; tests hand in a recording one.
 */
export interface Notifier {
  /** Answers the warnings; empty when every request was accepted. */
  schedule(list: NotifRequest[]): Promise<string[]>;
  cancel(ids: string[]): Promise<void>;
  /** Removes the pending and delivered notifications of those occurrences. */
  cancelOcc(occIds: string[]): Promise<void>;
  pending(): Promise<string[]>;
}

/** Made fresh for each run: one operation sees one time and makes ids only here. */
export interface ActionContext {
  notifier: Notifier;
  now: number;
  newId: () => string;
  /** When the run shares the page (the refresh after a large pull), long plans go in slices. */
  slicer?: Slicer;
}

/**
 * `changed` is false exactly when the new state serialises to the same text as the old one, so
 * the store saves, records sync changes and raises notices only for a real change.
 */
export interface ActionResult {
  state: AppState;
  warnings: string[];
  changed: boolean;
  created?: Occurrence;
}

/**
 * A refused input. The message is already in the UI language (the runner shows it as it is);
 * `reason` names the refusal for callers that decide by it. Every check runs before the first
 * notifier call, so a refusal has had no effect.
 */
export class TaskOpError extends Error {
  readonly reason: string;
  constructor(reason: string, message: string) {
    super(message);
    this.name = "TaskOpError";
    this.reason = reason;
  }
}

export function refuse(reason: TaskOpRefusal): TaskOpError {
  return new TaskOpError(reason, taskOpTexts()[reason]);
}

function sameRecords<T>(a: readonly T[], b: readonly T[]): boolean {
  if (a === b) return true;
  if (a.length !== b.length) return false;
  for (let i = 0; i < a.length; i++) {
    const x = a[i];
    const y = b[i];
    // Untouched records are shared; a rebuilt one counts only when its text differs.
    if (x !== y && JSON.stringify(x) !== JSON.stringify(y)) return false;
  }
  return true;
}

/** Whether `after` would serialise differently from `before`, without serialising whole states. */
export function stateChanged(before: AppState, after: AppState): boolean {
  if (before === after) return false;
  return !(
    sameRecords(before.tasks, after.tasks) &&
    sameRecords(before.occurrences, after.occurrences) &&
    sameRecords(before.kv, after.kv)
  );
}

export function resultOf(before: AppState, after: AppState, warnings: string[], created?: Occurrence): ActionResult {
  const changed = stateChanged(before, after);
  const result: ActionResult = { state: changed ? after : before, warnings, changed };
  if (created !== undefined) result.created = created;
  return result;
}

export function unchanged(state: AppState): ActionResult {
  return { state, warnings: [], changed: false };
}
