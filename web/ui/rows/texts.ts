// The texts of the section list and its rows.

import { textTable } from "../../locale";

export const taskRowTexts = textTable({
  zh: {
    complete: "完成",
    snooze: "暂缓 15 分钟",
    edit: "编辑…",
    delete: "删除…",
    snoozed: (n: number) => `已暂缓 ${n} 次`,
    completed: "已完成",
    completeTitle: (title: string) => `完成「${title}」`,
    strong: "强提醒",
    strongBadge: "强",
    ringing: (time: string) => `${time} · 在提醒`,
    count: (n: number) => `${n} 件`,
    overdue: "过期",
    notes: "记录",
  },
  en: {
    complete: "Done",
    snooze: "Snooze 15 min",
    edit: "Edit…",
    delete: "Delete…",
    snoozed: (n: number) => (n === 1 ? "Snoozed once" : `Snoozed ${n} times`),
    completed: "Completed",
    completeTitle: (title: string) => `Complete “${title}”`,
    strong: "Alarm",
    strongBadge: "Alarm",
    ringing: (time: string) => `${time} · Ringing`,
    count: (n: number) => (n === 1 ? "1 task" : `${n} tasks`),
    overdue: "Overdue",
    notes: "Notes",
  },
});
