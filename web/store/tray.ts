// The tray's lines: today's open items with their times, the overdue count and what does not
// fit, sent to the host only when they differ from the last lines it accepted.

import type { AppState } from "../core/model";
import { viewsOf } from "../core/state-views";
import { formatTime } from "../ui/format/time";
import { storeTexts } from "./texts";

/** Today items shown one per line; the rest are summed up in one line. */
export const trayShownItems = 12;

export interface TrayLines {
  /** Today's open items, all of them (overdue ones are not counted). */
  count: number;
  lines: string[];
}

/** From the sections the window shows of the same state and day, not a computation of its own. */
export function trayLines(state: AppState, now: number): TrayLines {
  const { today, overdue } = viewsOf(state).at(now);
  const t = storeTexts();
  const lines: string[] = [];
  if (overdue.length > 0) lines.push(t.trayOverdue(overdue.length));
  for (const { task, occ } of today.slice(0, trayShownItems)) {
    lines.push(`${occ.dateOnly ? t.allDay : formatTime(occ.alertAt)}  ${task.title}`);
  }
  if (today.length > trayShownItems) lines.push(t.trayMore(today.length - trayShownItems));
  return { count: today.length, lines };
}

export interface TrayRefresher {
  refreshTray(state: AppState, now: number): Promise<void>;
  /** The JSON text of [count, lines] last accepted by the host; empty until then. */
  lastTrayKey(): string;
}

/**
 * Never fails: a refused send is logged with "[tray]" and the old key kept, so the next refresh
 * sends the same lines again.
 */
export function createTrayRefresher(
  trayUpdate: (count: number, items: string[]) => Promise<void>,
  logError: (...args: unknown[]) => void,
): TrayRefresher {
  let lastKey = "";
  return {
    async refreshTray(state, now) {
      const { count, lines } = trayLines(state, now);
      const key = JSON.stringify([count, lines]);
      if (key === lastKey) return;
      try {
        await trayUpdate(count, lines);
        lastKey = key;
      } catch (error) {
        logError("[tray]", error);
      }
    },
    lastTrayKey: () => lastKey,
  };
}
