// The two display rules the split chip needs: a clock time in the UI's clock style, and a day
// as today / tomorrow / yesterday or a short date. Days are compared by local calendar days,
// so a 23- or 25-hour day still counts as one.

import { dayStart } from "../days";
import { is24HourClock, textTable } from "../../locale";

const enMonths = ["Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"];

const dayTexts = textTable({
  zh: {
    today: "今天",
    tomorrow: "明天",
    yesterday: "昨天",
    otherDate: (month: number, day: number) => `${month}/${day}`,
  },
  en: {
    today: "Today",
    tomorrow: "Tomorrow",
    yesterday: "Yesterday",
    otherDate: (month: number, day: number) => `${enMonths[month - 1] ?? ""} ${day}`,
  },
});

const dayMs = 86_400_000;

function two(n: number): string {
  return String(n).padStart(2, "0");
}

export function formatClock(hour: number, minute: number): string {
  if (is24HourClock()) return `${two(hour)}:${two(minute)}`;
  const h = hour % 12 === 0 ? 12 : hour % 12;
  return `${h}:${two(minute)} ${hour < 12 ? "AM" : "PM"}`;
}

export function formatTime(ms: number): string {
  const d = new Date(ms);
  return formatClock(d.getHours(), d.getMinutes());
}

export function formatDayLabel(ms: number, now: number): string {
  const t = dayTexts();
  const diff = Math.round((dayStart(ms) - dayStart(now)) / dayMs);
  if (diff === 0) return t.today;
  if (diff === 1) return t.tomorrow;
  if (diff === -1) return t.yesterday;
  const d = new Date(ms);
  return t.otherDate(d.getMonth() + 1, d.getDate());
}
