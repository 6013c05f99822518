// Writes a data file with one task of every kind the list shows (args[0]: "zh" or "en") through
// the page's own bridge; the caller reloads the page so that the store loads it.
// args[1] "due": a single reminder that comes due a few seconds from now instead.
const [lang, only] = args;
const zh = lang === "zh";
const hour = 3_600_000;
const now = Date.now();
const dayStart = new Date(now).setHours(0, 0, 0, 0);
const at = (days, h, m = 0) => new Date(dayStart).setDate(new Date(dayStart).getDate() + days) + h * hour + m * 60_000;
// Keep "today" rows inside today even late in the evening.
const soon = Math.min(now + 2 * hour, at(0, 23, 0));
const later = Math.min(now + 4 * hour, at(0, 23, 30));
const task = (id, title, plannedAt, extra = {}) => ({
  id,
  title,
  rawInput: extra.rawInput ?? title,
  plannedAt,
  recurrence: extra.recurrence ?? null,
  alertMode: extra.alertMode ?? "gentle",
  createdAt: now - 86_400_000,
  deletedAt: null,
  list: extra.list ?? null,
  listAt: 0,
  durationMin: extra.durationMin ?? null,
  place: extra.place ?? null,
  leadMin: extra.leadMin ?? 0,
});
const occ = (id, taskId, alertAt, state = "scheduled", extra = {}) => ({
  id,
  taskId,
  plannedAt: extra.plannedAt ?? alertAt,
  alertAt,
  state,
  waveAlarmIds: [],
  snoozeCount: extra.snoozeCount ?? 0,
  completedAt: extra.completedAt ?? null,
  dateOnly: extra.dateOnly ?? false,
});
const tasks = [
  task("t1", zh ? "给妈妈打电话" : "Call mom", soon, { list: zh ? "家里" : "Family", rawInput: zh ? "两小时后给妈妈打电话 #家里" : "call mom in 2 hours #Family" }),
  task("t2", zh ? "团队周会" : "Team meeting", later, { alertMode: "strong", durationMin: 60, leadMin: 10, recurrence: { freq: "daily" }, place: zh ? "三楼会议室" : "Room 301" }),
  task("t3", zh ? "交房租" : "Pay the rent", at(-1, 10)),
  task("t4", zh ? "看牙医" : "Dentist", at(1, 10), { place: zh ? "协和医院" : "City Dental Clinic", list: zh ? "健康" : "Health" }),
  task("t5", zh ? "浇花" : "Water the plants", at(3, 9), { recurrence: { freq: "weekly", weekdays: [1, 4] } }),
  task("t6", zh ? "读书会的书单" : "Book club reading list", now - hour),
  task("t7", zh ? "取快递" : "Pick up the parcel", at(0, 8), {}),
];
const occurrences = [
  occ("o1", "t1", soon),
  occ("o2", "t2", later),
  occ("o3", "t3", at(-1, 10), "missed"),
  occ("o4", "t4", at(1, 10), "scheduled", { snoozeCount: 2 }),
  occ("o5", "t5", at(3, 9), "scheduled", { dateOnly: true }),
  occ("o6", "t6", now - hour, "noted"),
  occ("o7", "t7", at(0, 8), "completed", { completedAt: Math.min(now, at(0, 8, 5)) }),
];
if (only === "due") {
  const due = now + 4000;
  tasks.splice(0, tasks.length, task("t9", zh ? "该出门了" : "Time to leave", due));
  occurrences.splice(0, occurrences.length, occ("o9", "t9", due));
}
const content = JSON.stringify({ schemaVersion: 2, exportedAt: now, deviceName: "e2e", tasks, occurrences, kv: [] });
await window.__MIRELO__.invoke("store_write", { content });
return true;
