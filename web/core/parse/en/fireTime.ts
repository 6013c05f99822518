// "on the 15th" names no month: it is the next 15th still ahead, skipping months that have no
// such day ("the 31st" in a 30-day month waits for a month that has one).

import { daysInMonth, localTime } from "../../days";
import type { TimeOfDay } from "../types";

const monthsAhead = 12;

export function nextDayOfMonth(day: number, time: TimeOfDay | null, deadline: boolean, now: Date): Date | null {
  const hour = time?.hour ?? 9;
  const minute = time?.minute ?? 0;
  const nowMs = now.getTime();
  for (let k = 0; k <= monthsAhead; k++) {
    const first = new Date(localTime(now.getFullYear(), now.getMonth() + k, 1, 12));
    const year = first.getFullYear();
    const month = first.getMonth();
    if (day > daysInMonth(year, month + 1)) continue;
    const at = localTime(year, month, day, hour, minute);
    if (at <= nowMs) continue;
    if (deadline && time === null) {
      const eve = localTime(year, month, day - 1, 20, 0);
      if (eve > nowMs) return new Date(eve);
    }
    return new Date(at);
  }
  return null;
}
