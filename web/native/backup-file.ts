// The file picker a restore from a chosen backup file opens.

import { invokeBulk } from "../framework";
import { nativeTexts } from "./texts";

/** The chosen file's whole text (not yet validated); null when the user cancelled. */
export async function pickBackupFile(): Promise<string | null> {
  // The chosen file's text can be large: it comes through the bulk lane.
  const answer = await invokeBulk("pick_backup_file", {}, null);
  if (answer === null || typeof answer === "string") return answer;
  throw new Error(nativeTexts().notString("pick_backup_file"));
}
