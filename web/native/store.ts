// The data file: read, atomic write, a copy set aside before a risky change, and its path.

import { invoke, invokeBulk } from "../framework";
import { textOr } from "./answers";
import { nativeTexts } from "./texts";

export async function storeRead(): Promise<string | null> {
  const answer = await invokeBulk("store_read", {}, null);
  if (answer === null || typeof answer === "string") return answer;
  throw new Error(nativeTexts().notString("store_read"));
}

export async function storeWrite(content: string): Promise<void> {
  await invokeBulk("store_write", { content }, "content");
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
