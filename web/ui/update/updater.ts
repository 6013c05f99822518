// The update flow's one state and its steps: the automatic checks, the background download,
// the restart offer (banner or dialog) and the install. The host's plug-ins are reached through
// `UpdaterDeps`, so the flow runs the same against fakes.

import { useSyncExternalStore } from "react";
import type { MessageDialogOptions } from "../../framework";
import type { DownloadEvent, FoundUpdate } from "../../native/system";
import {
  checkIntervalMs,
  cutNotes,
  firstCheckDelayMs,
  initialUpdaterState,
  notesParagraph,
  updateErrorText,
  updateSnoozeMs,
  type UpdaterState,
} from "./status";
import { updateDialogTexts } from "./texts";

export type CheckMode = "auto" | "manual";

export interface UpdaterDeps {
  updateSupported(): Promise<boolean>;
  appVersion(): Promise<string>;
  check(): Promise<FoundUpdate | null>;
  download(rid: number, onEvent: (event: DownloadEvent) => void): Promise<void>;
  install(rid: number): Promise<void>;
  restart(): Promise<void>;
  messageDialog(message: string, options: MessageDialogOptions): Promise<boolean>;
  /** An information notice of the root. */
  notice(text: string): void;
  reportError(error: unknown, where: string): void;
  now(): number;
  /** Where failure dialogs send the user; empty when the build names none. */
  downloadPage: string;
}

function messageOf(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

export function createUpdater(deps: UpdaterDeps) {
  let state: UpdaterState = initialUpdaterState;
  const listeners = new Set<() => void>();
  let handle: number | null = null;
  let started = false;

  function setUpdaterState(patch: Partial<UpdaterState>): void {
    state = { ...state, ...patch };
    for (const listener of [...listeners]) listener();
  }

  function subscribe(listener: () => void): () => void {
    listeners.add(listener);
    return () => listeners.delete(listener);
  }

  const getState = (): UpdaterState => state;

  async function startUpdater(): Promise<void> {
    if (started) return;
    started = true;
    const [supported, current] = await Promise.all([deps.updateSupported(), deps.appVersion()]);
    setUpdaterState({ supported: supported === true, current });
    if (!supported) return;
    setTimeout(() => {
      void checkForUpdate("auto");
      setInterval(() => void checkForUpdate("auto"), checkIntervalMs);
    }, firstCheckDelayMs);
  }

  async function downloadUpdate(update: FoundUpdate): Promise<boolean> {
    const notes = cutNotes(update.body);
    setUpdaterState({ phase: { kind: "downloading", version: update.version, notes, received: 0, total: null } });
    try {
      await deps.download(update.rid, (event) => {
        const phase = state.phase;
        if (phase.kind !== "downloading") return;
        if (event.event === "Started") setUpdaterState({ phase: { ...phase, total: event.contentLength } });
        else setUpdaterState({ phase: { ...phase, received: phase.received + event.chunkLength } });
      });
    } catch (error) {
      setUpdaterState({ phase: { kind: "idle" }, lastCheck: { at: deps.now(), error: messageOf(error) } });
      deps.reportError(error, "updater.download");
      return false;
    }
    handle = update.rid;
    setUpdaterState({ phase: { kind: "ready", version: update.version, notes } });
    return true;
  }

  async function checkForUpdate(mode: CheckMode): Promise<void> {
    const manual = mode === "manual";
    const t = updateDialogTexts();
    if (state.supported !== true) {
      if (manual) await deps.messageDialog(t.devBuild, { title: t.checkTitle, kind: "info" });
      return;
    }
    const phase = state.phase;
    if (phase.kind === "ready") {
      if (manual) await promptRestart();
      return;
    }
    if (phase.kind !== "idle") {
      if (manual) deps.notice(phase.kind === "downloading" ? t.downloadingNow : t.checkingNow);
      return;
    }
    setUpdaterState({ phase: { kind: "checking" } });
    let found: FoundUpdate | null;
    try {
      found = await deps.check();
    } catch (error) {
      setUpdaterState({ phase: { kind: "idle" }, lastCheck: { at: deps.now(), error: messageOf(error) } });
      if (manual) {
        await deps.messageDialog(t.checkFailed(updateErrorText(error), deps.downloadPage), {
          title: t.checkFailedTitle,
          kind: "error",
        });
      }
      return;
    }
    setUpdaterState({ phase: { kind: "idle" }, lastCheck: { at: deps.now(), error: null } });
    if (found === null) {
      if (manual) await deps.messageDialog(t.upToDate(state.current), { title: t.checkTitle, kind: "info" });
      return;
    }
    const downloaded = await downloadUpdate(found);
    if (!manual) return;
    if (downloaded) {
      await promptRestart();
    } else {
      const reason = updateErrorText(state.lastCheck?.error ?? "");
      await deps.messageDialog(t.downloadFailed(found.version, reason), { title: t.checkTitle, kind: "error" });
    }
  }

  async function promptRestart(): Promise<void> {
    const phase = state.phase;
    if (phase.kind !== "ready") return;
    const t = updateDialogTexts();
    const confirmed = await deps.messageDialog(t.ready(phase.version, state.current, notesParagraph(phase.notes)), {
      title: t.readyTitle,
      kind: "info",
      okLabel: t.restartAndUpdate,
      cancelLabel: t.later,
    });
    if (confirmed) await installUpdate();
    else snoozeUpdate();
  }

  function snoozeUpdate(): void {
    const phase = state.phase;
    if (phase.kind !== "ready") return;
    setUpdaterState({ snooze: { version: phase.version, until: deps.now() + updateSnoozeMs } });
  }

  async function installUpdate(): Promise<void> {
    const phase = state.phase;
    if (phase.kind !== "ready" || handle === null) return;
    setUpdaterState({ phase: { kind: "installing", version: phase.version } });
    try {
      await deps.install(handle);
    } catch (error) {
      setUpdaterState({ phase });
      const t = updateDialogTexts();
      await deps.messageDialog(t.installFailed(updateErrorText(error), deps.downloadPage, phase.version), {
        title: t.installFailedTitle,
        kind: "error",
      });
      return;
    }
    await deps.restart();
  }

  return {
    getState,
    subscribe,
    setUpdaterState,
    startUpdater,
    checkForUpdate,
    promptRestart,
    snoozeUpdate,
    installUpdate,
  };
}

export type Updater = ReturnType<typeof createUpdater>;

/** Subscribes a view to an updater's state. */
export function useUpdaterStateOf(updater: Updater): UpdaterState {
  return useSyncExternalStore(updater.subscribe, updater.getState, updater.getState);
}
