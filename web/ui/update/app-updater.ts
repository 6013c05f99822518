// The application's one updater over the host's plug-ins. Its notices go to whatever the root
// connects when it starts the updater.

import { appVersion, messageDialog } from "../../framework";
import { processRestart, updateSupported, updaterCheck, updaterDownload, updaterInstall } from "../../native/system";
import { reportError } from "../../telemetry";
import { createUpdater, useUpdaterStateOf } from "./updater";
import type { UpdaterState } from "./status";

/** The maker's page for a download by hand; empty when this build names none. */
export const downloadPageUrl: string = import.meta.env.VITE_MIRELO_DOWNLOAD_PAGE ?? "";

let noticeSink: (text: string) => void = () => {};

export const appUpdater = createUpdater({
  updateSupported,
  appVersion,
  check: updaterCheck,
  download: updaterDownload,
  install: updaterInstall,
  restart: processRestart,
  messageDialog,
  notice: (text) => noticeSink(text),
  reportError,
  now: () => Date.now(),
  downloadPage: downloadPageUrl,
});

/** Called once by the root: connects the notices, then starts the checks. */
export function startUpdater(notice: (text: string) => void): Promise<void> {
  noticeSink = notice;
  return appUpdater.startUpdater();
}

export const { checkForUpdate, promptRestart, snoozeUpdate, installUpdate, setUpdaterState } = appUpdater;

export function useUpdaterState(): UpdaterState {
  return useUpdaterStateOf(appUpdater);
}
