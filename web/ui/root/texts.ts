// The texts the root shows itself: notices, confirmations, headings and empty states.

import type { View } from "../../core/views";
import { textTable } from "../../locale";

export const appTexts = textTable({
  zh: {
    notifNotGranted: "没有通知权限，到点不会弹提醒。可在「设置 → 通知」里打开。",
    notifDenied: "系统通知已关闭，到点不会弹提醒。可在「设置 → 通知」里打开。",
    devMode: "开发模式：不在安装好的版本里运行，系统通知不可用（安装后正常）",
    notifReadFailed: (error: string) => `读取通知权限失败：${error}`,
    mapsFailed: (error: string) => `打不开地图：${error}`,
    cancel: "取消",
    emptyAll: "没有待办。在下面写一句，比如「明天下午3点 开会」，回车就记下了。",
    emptyToday: "今天没有要提醒的事。",
    emptyOverdue: "没有过期的事，都处理好了。",
    emptyNotes: "没有记录。不写时间的一句话会记成一条记录。",
    emptyDone: "还没有完成的事。勾掉一件，它就会出现在这里。",
    emptyList: (name: string) => `「#${name}」里还没有事。在这里记下的会归到这个分类。`,
    snoozed: (title: string) => `「${title}」暂缓 15 分钟`,
    deleteConfirm: (title: string) => `删除「${title}」？它的提醒会一起撤掉。`,
    deleteTitle: "删除提醒",
    delete: "删除",
    listKeeps: (n: number) => `其中的 ${n} 件事不会被删，只是不再属于任何分类。`,
    listEmpty: "它下面没有事。",
    deleteListConfirm: (name: string, detail: string) => `删除分类「${name}」？${detail}`,
    deleteListTitle: "删除分类",
    listPlaceholder: (name: string) => `记到 #${name}：一句话记一件事`,
    settings: "设置",
    count: (n: number) => `${n} 件`,
    completed: "已完成",
    detail: "详情",
    detailEmptyNone: "这里还没有事。",
    detailEmptyPick: "选一件事，在这里看详情。",
  },
  en: {
    notifNotGranted: "Notifications aren’t allowed, so reminders won’t appear. Turn them on in Settings → Notifications.",
    notifDenied: "Notifications are off, so reminders won’t appear. Turn them on in Settings → Notifications.",
    devMode: "Development mode: not running from the installed build, so notifications are unavailable (works once installed)",
    notifReadFailed: (error: string) => `Couldn’t read notification permission: ${error}`,
    mapsFailed: (error: string) => `Couldn’t open Maps: ${error}`,
    cancel: "Cancel",
    emptyAll: "Nothing to do. Type a line below, like “Meeting tomorrow at 3pm”, and press Return.",
    emptyToday: "Nothing to remind you of today.",
    emptyOverdue: "Nothing overdue. All caught up.",
    emptyNotes: "No notes. A line without a time is saved as a note.",
    emptyDone: "Nothing completed yet. Check one off and it shows up here.",
    emptyList: (name: string) => `Nothing in “#${name}” yet. Anything you add here goes into this list.`,
    snoozed: (title: string) => `Snoozed “${title}” for 15 min`,
    deleteConfirm: (title: string) => `Delete “${title}”? Its reminders will be removed too.`,
    deleteTitle: "Delete Reminder",
    delete: "Delete",
    listKeeps: (n: number) =>
      n === 1
        ? "The 1 task in it won’t be deleted; it just won’t belong to any list."
        : `The ${n} tasks in it won’t be deleted; they just won’t belong to any list.`,
    listEmpty: "It has no tasks.",
    deleteListConfirm: (name: string, detail: string) => `Delete list “${name}”? ${detail}`,
    deleteListTitle: "Delete List",
    listPlaceholder: (name: string) => `Add to #${name}: one line, one task`,
    settings: "Settings",
    count: (n: number) => (n === 1 ? "1 task" : `${n} tasks`),
    completed: "Completed",
    detail: "Details",
    detailEmptyNone: "Nothing here yet.",
    detailEmptyPick: "Select a task to see its details here.",
  },
});

export function emptyViewText(view: View): string {
  const t = appTexts();
  switch (view.kind) {
    case "all":
      return t.emptyAll;
    case "today":
      return t.emptyToday;
    case "overdue":
      return t.emptyOverdue;
    case "notes":
      return t.emptyNotes;
    case "done":
      return t.emptyDone;
    case "list":
      return t.emptyList(view.name);
  }
}
