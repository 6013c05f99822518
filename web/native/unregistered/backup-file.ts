// The file picker a restore from a chosen backup file opens.

import { invoke } from "../../framework";
import { nativeTexts } from "../texts";

/** The chosen file's path; null when the user cancelled. */
export async function pickBackupFile(): Promise<string | null> {
  const answer = await invoke("pick_backup_file");
  if (answer === null || typeof answer === "string") return answer;
  throw new Error(nativeTexts().notString("pick_backup_file"));
}
