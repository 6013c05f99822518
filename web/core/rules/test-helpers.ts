// Shared by the rule tests: local wall-clock instants and the zone the suite runs in.

import type { TimeOfDay } from "./types";

/** The instant of a local wall-clock time (month 1 to 12), resolved as the platform does. */
export function at(year: number, month: number, day: number, hour = 0, minute = 0): number {
  return new Date(year, month - 1, day, hour, minute).getTime();
}

export function tod(hour: number, minute = 0): TimeOfDay {
  return { hour, minute };
}

export const zone = Intl.DateTimeFormat().resolvedOptions().timeZone;

/** Local date and time as "YYYY-MM-DD HH:mm", for readable failures. */
export function local(t: number | null): string | null {
  if (t === null) return null;
  const d = new Date(t);
  const p = (n: number) => String(n).padStart(2, "0");
  return `${d.getFullYear()}-${p(d.getMonth() + 1)}-${p(d.getDate())} ${p(d.getHours())}:${p(d.getMinutes())}`;
}
