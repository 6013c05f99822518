// The reminder planning as it stood before the reconcile was made faster, kept word for word
// (apart from names) as the reference the property tests compare the faster planning with.
// The id format and the alert-time rules it rests on are copied here too, so that a later
// change to the live ones is compared with these and not with itself. Only the tests and the
// reconcile benchmark import it.

import { dateOnlyAlertAt, normalizeLeadMin, type AppState, type Occurrence, type Task } from "../core/model";
import { isActiveOccurrence, type PlannedOccurrence, type PlanningOccurrence } from "./alerts";
import { dayDigestId, ownNotifPrefix } from "./ids";
import { digestDayLimit, digestTitleLimit } from "./digest";
import { scheduleMarginMs } from "./requests";
import { notifSound, soundSetting } from "./sounds";
import { digestTexts, reminderTexts } from "./texts";
import type { DigestContent, DigestDay, NotifRequest, RequestDiff } from "./types";

const digestPrefix = `${ownNotifPrefix}${dayDigestId}.`;

function msDigits(ms: number): string {
  if (ms >= 1e7 && ms <= Number.MAX_SAFE_INTEGER && Number.isInteger(ms)) {
    const high = Math.floor(ms / 1e7);
    return String(high) + String(ms - high * 1e7).padStart(7, "0");
  }
  if (Number.isSafeInteger(ms)) return String(ms);
  return Number.isFinite(ms) ? BigInt(Math.round(ms)).toString() : String(ms);
}

function notifRequestId(occId: string, fireAt: number, index = 0): string {
  return `${ownNotifPrefix}${occId}.${msDigits(fireAt)}.${index}`;
}

function isOwnNotifId(id: string): boolean {
  return id.startsWith(ownNotifPrefix);
}

function isDigestNotifId(id: string): boolean {
  return id.startsWith(digestPrefix);
}

function digestHash(text: string): string {
  let h = 5381;
  for (const ch of text) {
    h = (Math.imul(h, 33) ^ (ch.codePointAt(0) as number)) >>> 0;
  }
  return h.toString(36);
}

function digestNotifId(at: number, title: string, body: string): string {
  return `${digestPrefix}${msDigits(at)}.${digestHash(`${title}\n${body}`)}`;
}

const decimal = /^-?\d+$/;

function notifIdFireAt(id: string): number | null {
  if (!isOwnNotifId(id)) return null;
  let digits: string | undefined;
  if (isDigestNotifId(id)) {
    digits = id.slice(digestPrefix.length).split(".")[0];
  } else {
    const parts = id.slice(ownNotifPrefix.length).split(".");
    if (parts.length < 3 || !decimal.test(parts[parts.length - 1] as string)) return null;
    digits = parts[parts.length - 2];
  }
  return digits !== undefined && decimal.test(digits) ? Number(digits) : null;
}

function isNotifIdOf(id: string, occId: string): boolean {
  const prefix = `${ownNotifPrefix}${occId}.`;
  if (!id.startsWith(prefix)) return false;
  const rest = id.slice(prefix.length).split(".");
  return rest.length === 2 && rest.every((part) => decimal.test(part));
}

function earlyAlertAt(occurrence: PlanningOccurrence, leadMin: unknown): number {
  const lead = normalizeLeadMin(leadMin);
  if (lead > 0 && occurrence.state !== "snoozed" && occurrence.alertAt === occurrence.plannedAt) {
    return occurrence.alertAt - lead * 60_000;
  }
  return occurrence.alertAt;
}

function effectiveAlertAt(task: Pick<Task, "leadMin">, occurrence: PlannedOccurrence, now: number): number {
  const early = earlyAlertAt(occurrence, task.leadMin);
  if (early > now || early === occurrence.alertAt) return early;
  const planned = occurrence.waveAlarmIds ?? [];
  if (planned.includes(notifRequestId(occurrence.id, occurrence.alertAt, 0))) return occurrence.alertAt;
  if (!planned.some((id) => isNotifIdOf(id, occurrence.id))) return occurrence.alertAt;
  return early;
}

function digestContent(titles: readonly string[]): DigestContent {
  const texts = digestTexts();
  const n = titles.length;
  let body = titles.slice(0, digestTitleLimit).join(texts.sep);
  if (n > digestTitleLimit) body += texts.more(n);
  return { title: texts.title(n), body };
}

function referenceReminderRequest(task: Task, occurrence: Occurrence, now: number, body: string, sound: string | null): NotifRequest | null {
  if (!isActiveOccurrence(occurrence) || task.deletedAt !== null || occurrence.dateOnly) return null;
  if (!(occurrence.alertAt > now + scheduleMarginMs)) return null;
  const fireAt = effectiveAlertAt(task, occurrence, now);
  if (!(fireAt > now + scheduleMarginMs)) return null;
  return {
    id: notifRequestId(occurrence.id, fireAt, 0),
    occId: occurrence.id,
    title: task.title,
    body,
    fireAt,
    timeSensitive: true,
    sound,
    actions: true,
  };
}

function referenceTasksById(tasks: readonly Task[]): Map<string, Task> {
  const byId = new Map<string, Task>();
  for (const task of tasks) {
    if (!byId.has(task.id)) byId.set(task.id, task);
  }
  return byId;
}

function byCreation(a: Task, b: Task): number {
  if (a.createdAt !== b.createdAt) return a.createdAt - b.createdAt;
  return a.id < b.id ? -1 : a.id > b.id ? 1 : 0;
}

export function referenceDigestDays(occurrences: readonly Occurrence[], tasks: readonly Task[], now: number): DigestDay[] {
  const byId = referenceTasksById(tasks);
  const groups = new Map<number, Task[]>();
  for (const occurrence of occurrences) {
    if (!occurrence.dateOnly || occurrence.state !== "scheduled") continue;
    const task = byId.get(occurrence.taskId);
    if (task === undefined) continue;
    const at = dateOnlyAlertAt(occurrence.alertAt);
    if (!(at > now)) continue;
    const group = groups.get(at);
    if (group === undefined) groups.set(at, [task]);
    else group.push(task);
  }
  const days = [...groups.keys()].sort((a, b) => a - b).slice(0, digestDayLimit);
  return days.map((at) => {
    const titles = (groups.get(at) as Task[]).sort(byCreation).map((task) => task.title);
    const content = digestContent(titles);
    return { at, title: content.title, body: content.body };
  });
}

export function referenceDigestRequests(state: AppState, now: number, soundId: string = soundSetting(state)): NotifRequest[] {
  const live = state.tasks.filter((task) => task.deletedAt === null);
  const sound = notifSound(soundId);
  return referenceDigestDays(state.occurrences, live, now)
    .filter((day) => day.at > now + scheduleMarginMs)
    .map((day) => ({
      id: digestNotifId(day.at, day.title, day.body),
      occId: dayDigestId,
      title: day.title,
      body: day.body,
      fireAt: day.at,
      timeSensitive: true,
      sound,
      actions: false,
    }));
}

export function referenceDesiredRequests(state: AppState, now: number): NotifRequest[] {
  const sound = soundSetting(state);
  const fileName = notifSound(sound);
  const body = reminderTexts().due;
  const byId = referenceTasksById(state.tasks);
  const out: NotifRequest[] = [];
  for (const occurrence of state.occurrences) {
    const task = byId.get(occurrence.taskId);
    if (task === undefined) continue;
    const request = referenceReminderRequest(task, occurrence, now, body, fileName);
    if (request !== null) out.push(request);
  }
  for (const request of referenceDigestRequests(state, now, sound)) out.push(request);
  return out;
}

function isAboutToFire(id: string, now: number): boolean {
  const fireAt = notifIdFireAt(id);
  return fireAt !== null && fireAt >= now && fireAt <= now + scheduleMarginMs;
}

export function referenceDiffRequests(desired: readonly NotifRequest[], pendingIds: readonly string[], now: number): RequestDiff {
  const pending = new Set(pendingIds);
  const wanted = new Set<string>();
  const add: NotifRequest[] = [];
  for (const request of desired) {
    wanted.add(request.id);
    if (!pending.has(request.id)) add.push(request);
  }
  const remove = pendingIds.filter((id) => isOwnNotifId(id) && !wanted.has(id) && !isAboutToFire(id, now));
  return { add, remove };
}
