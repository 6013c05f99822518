// The tray's count and its menu of upcoming items.

import { invoke } from "../framework";

export async function trayUpdate(count: number, items: string[]): Promise<void> {
  await invoke("tray_update", { payload: { count, items } });
}
