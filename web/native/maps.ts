// A task's place shown in the system's maps.

import { invoke } from "../framework";

export async function openMaps(query: string): Promise<void> {
  await invoke("open_maps", { query });
}
