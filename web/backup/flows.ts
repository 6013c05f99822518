// The three flows that copy or replace the whole data set: restore the phone's backup, back up
// this computer, import a chosen file. Each validates the document at the moment it is used and
// asks before anything is replaced.

import { backupSummary, readBackup, type BackupDocument } from "../core/backup";
import type { MessageDialogOptions } from "../framework";
import { currentDiskWarning, withDiskHint, type BackupEntry } from "./listing";
import { icloudBackupTexts, importTexts } from "./texts";

export interface FlowDeps {
  icloudRead(name: string): Promise<string>;
  pickBackupFile(): Promise<string | null>;
  messageDialog(message: string, options: MessageDialogOptions): Promise<boolean>;
  /** Reports its own outcome as a notice; false when nothing was replaced. */
  importAction(document: BackupDocument): Promise<boolean>;
  /** Writes this computer's backup; rejects with the reason. */
  backupAction(): Promise<number>;
  pushNotice(text: string, kind: "info" | "error"): void;
}

function messageOf(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

/** Reads the entry again, asks, then replaces the data with it. */
export async function restoreBackup(entry: BackupEntry, deps: FlowDeps): Promise<void> {
  const t = icloudBackupTexts();
  try {
    const result = await readBackup(() => deps.icloudRead(entry.name));
    if (result === null) return;
    if (!result.ok) {
      await deps.messageDialog(result.error, { title: t.cantRestore, kind: "error" });
      return;
    }
    const confirmed = await deps.messageDialog(t.restoreConfirm(backupSummary(result.snapshot)), {
      title: t.restoreTitle,
      kind: "warning",
      okLabel: t.restoreOk,
      cancelLabel: t.cancel,
    });
    if (confirmed) await deps.importAction(result.snapshot);
  } catch (error) {
    deps.pushNotice(withDiskHint(t.restoreFailed(messageOf(error)), currentDiskWarning()), "error");
  }
}

/** Writes "mac-latest.json"; true when it was written (the listing should be read again). */
export async function backUpThisComputer(deps: FlowDeps): Promise<boolean> {
  const t = icloudBackupTexts();
  try {
    await deps.backupAction();
  } catch (error) {
    deps.pushNotice(withDiskHint(t.backupFailed(messageOf(error)), currentDiskWarning()), "error");
    return false;
  }
  deps.pushNotice(t.backedUp, "info");
  return true;
}

/** The menu's "import" and the settings row: pick a file, check it, ask, import. */
export async function importFromFile(deps: FlowDeps): Promise<void> {
  const t = importTexts();
  try {
    const result = await readBackup(deps.pickBackupFile);
    if (result === null) return;
    if (!result.ok) {
      await deps.messageDialog(result.error, { title: t.cannotImport, kind: "error" });
      return;
    }
    const confirmed = await deps.messageDialog(t.importConfirm(backupSummary(result.snapshot)), {
      title: t.importTitle,
      kind: "warning",
      okLabel: t.importOk,
      cancelLabel: t.cancel,
    });
    if (confirmed) await deps.importAction(result.snapshot);
  } catch (error) {
    deps.pushNotice(t.importFailed(messageOf(error)), "error");
  }
}
