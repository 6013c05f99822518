// The data file: read, atomic write, a copy set aside before a risky change, and its path.

import type { PieceText } from "../core/piece-text";
import { invoke, invokeBulk } from "../framework";
import { textOr } from "./answers";
import { nativeTexts } from "./texts";

export async function storeRead(): Promise<string | null> {
  const answer = await invokeBulk("store_read", {}, null);
  if (answer === null || typeof answer === "string") return answer;
  throw new Error(nativeTexts().notString("store_read"));
}

/** The file's text, or its UTF-8 bytes; answers once the new file is durable. */
export async function storeWrite(content: string | Uint8Array): Promise<void> {
  await invokeBulk("store_write", { content }, "content");
}

/**
 * The data file from the pieces of its text, as bytes: those of most pieces are kept from the
 * previous write, where encoding the whole text would hold the page for about 10 ns a character.
 */
export function storeWriteDocument(content: PieceText): Promise<void> {
  return storeWrite(content.utf8());
}

export async function storeSaveAside(tag: string): Promise<string | null> {
  const answer = await invoke("store_save_aside", { tag });
  return typeof answer === "string" ? answer : null;
}

export async function dataPath(): Promise<string> {
  return textOr(await invoke("data_path"), "");
}

/** Shows the data folder in the desktop's file manager; rejects with the reason. */
export async function openDataFolder(): Promise<void> {
  await invoke("open_data_folder");
}
