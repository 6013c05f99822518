// What the update state reads as: the error texts, the status line of the settings page and
// the version the banner offers. Pure functions of the state and the time.

import { dayStart } from "../../core/days";
import { formatMonthDay, formatTime } from "../format/time";
import { updaterTexts } from "./texts";

export type UpdatePhase =
  | { kind: "idle" }
  | { kind: "checking" }
  | { kind: "downloading"; version: string; notes: string; received: number; total: number | null }
  | { kind: "ready"; version: string; notes: string }
  | { kind: "installing"; version: string };

export interface UpdaterState {
  /** Null while unknown. */
  supported: boolean | null;
  /** The running version; empty until known. */
  current: string;
  phase: UpdatePhase;
  lastCheck: { at: number; error: string | null } | null;
  snooze: SnoozeRecord | null;
}

export interface SnoozeRecord {
  version: string;
  until: number;
}

export const initialUpdaterState: UpdaterState = Object.freeze({
  supported: null,
  current: "",
  phase: Object.freeze({ kind: "idle" }) as UpdatePhase,
  lastCheck: null,
  snooze: null,
});

export const firstCheckDelayMs = 15_000;
export const checkIntervalMs = 21_600_000;
export const updateSnoozeMs = 86_400_000;

const networkWords = ["error sending request", "dns", "timed out", "timeout", "connect", "network", "offline"];
const maxReasonLength = 40;

/** The updater's error as the user reads it: a known cause, else its first clause when short. */
export function updateErrorText(error: unknown): string {
  const raw = error instanceof Error ? error.message : String(error);
  const text = raw.toLowerCase();
  const t = updaterTexts();
  if (text.includes("signature")) return t.errSignature;
  if (text.includes("platform") && text.includes("not found")) return t.errPlatform;
  if (text.includes("valid release json") || text.includes("status code")) return t.errManifest;
  if (networkWords.some((w) => text.includes(w))) return t.errNetwork;
  if (text.includes("permission denied") || text.includes("operation not permitted")) return t.errPermission;
  const first = raw.split(/[：:\n]/, 1)[0] ?? "";
  return [...first].length > maxReasonLength ? t.errGeneric : first;
}

export function checkTimeText(at: number, now: number): string {
  const t = updaterTexts();
  return dayStart(at) === dayStart(now) ? t.today(formatTime(at)) : t.otherDay(formatMonthDay(at), formatTime(at));
}

export function updateStatusLine(state: UpdaterState, now: number): { ok: boolean; text: string } {
  const t = updaterTexts();
  if (state.supported === null) return { ok: true, text: t.loading };
  if (!state.supported) return { ok: false, text: t.devBuild };
  const phase = state.phase;
  switch (phase.kind) {
    case "checking":
      return { ok: true, text: t.checking };
    case "downloading": {
      const known = phase.total !== null && phase.total > 0;
      const percent = known ? ` ${Math.min(99, Math.floor((phase.received / phase.total!) * 100))}%` : "";
      return { ok: true, text: t.downloading(phase.version, percent) };
    }
    case "ready":
      return { ok: true, text: t.ready(phase.version) };
    case "installing":
      return { ok: true, text: t.installing(phase.version) };
    case "idle":
      break;
  }
  const last = state.lastCheck;
  if (last === null) return { ok: true, text: t.neverChecked };
  if (last.error === null) return { ok: true, text: t.upToDate(checkTimeText(last.at, now)) };
  return { ok: false, text: t.failed(updateErrorText(last.error), checkTimeText(last.at, now)) };
}

/** The version the banner offers, unless the user put that version off and the time is not up. */
export function bannerVersion(state: UpdaterState, now: number): string | null {
  if (state.phase.kind !== "ready") return null;
  const version = state.phase.version;
  const snooze = state.snooze;
  if (snooze !== null && snooze.version === version && now < snooze.until) return null;
  return version;
}

export const maxNotesChars = 2_000;
export const maxNotesLines = 30;

/**
 * Release notes cut to what a dialog and the banner can show: at most 30 lines and 2,000
 * characters (whole code points), with "…" where something was left out. Notes come from the
 * update server, and a single line of hundreds of kilobytes would freeze the window that lays it out.
 */
export function cutNotes(notes: string): string {
  const lines = notes.trim().split(/\r\n|\r|\n/);
  const chars = [...lines.slice(0, maxNotesLines).join("\n")];
  if (lines.length <= maxNotesLines && chars.length <= maxNotesChars) return notes;
  return `${chars.slice(0, maxNotesChars).join("").trimEnd()}…`;
}

/** The notes paragraph of the restart dialog: empty without notes. */
export function notesParagraph(notes: string): string {
  const trimmed = notes.trim();
  return trimmed === "" ? "" : `\n\n${trimmed}`;
}
