// The composer's texts: its controls and the list tip.

import type { AlertMode } from "../../core/model";
import { textTable } from "../../locale";

export const composerTexts = textTable({
  zh: {
    modeLabel: (mode: AlertMode) => `提醒方式：${mode === "strong" ? "强提醒" : "轻提醒"}，点按切换`,
    modeTitleStrong: "强提醒：手机上像闹钟一样响，这台电脑到点一条通知",
    modeTitleGentle: "轻提醒：到点一条通知",
    placeholder: "一句话记一件事，比如：明天下午3点 开会",
    inputLabel: "新提醒",
    submitLabel: "记下",
    submitTitle: "记下（回车）",
    enterHint: "↩︎ 记下",
    gotIt: "知道了",
    putIn: "放进",
    create: (name: string) => `＋ 新建「${name}」`,
    hashKeys: "Tab / ↑↓ 选 · ↩︎ 确定 · Esc 关",
    suggestKeys: "Tab 选中 · Esc 不用",
    dismiss: "不用推荐",
    chooseList: "选分类",
    listA11y: (name: string) => `分类：${name}`,
    listChip: "# 分类",
  },
  en: {
    modeLabel: (mode: AlertMode) => `Reminder type: ${mode === "strong" ? "Alarm" : "Notification"}. Click to switch`,
    modeTitleStrong: "Alarm: rings like an alarm on your phone; on this computer, one notification on time",
    modeTitleGentle: "Notification: one alert on time",
    placeholder: "Jot something down, e.g. Meeting tomorrow at 3pm",
    inputLabel: "New reminder",
    submitLabel: "Add",
    submitTitle: "Add (Return)",
    enterHint: "↩︎ Add",
    gotIt: "Got it",
    putIn: "Add to",
    create: (name: string) => `＋ New “${name}”`,
    hashKeys: "Tab / ↑↓ Select · ↩︎ Choose · Esc Close",
    suggestKeys: "Tab Choose · Esc Dismiss",
    dismiss: "No suggestions",
    chooseList: "Choose a List",
    listA11y: (name: string) => `List: ${name}`,
    listChip: "# List",
  },
});

export const tipTexts = textTable({
  zh: {
    listTip: (name: string) => `一件事只放一个分类，也可以直接打 #${name}`,
    listTipName: "分类名",
  },
  en: {
    listTip: (name: string) => `Each task goes in one list. Tip: type #${name} to file it`,
    listTipName: "list",
  },
});

/** The tip names the list bar's first option, or a stand-in word when it has none. */
export function listTipText(firstOption: string | null): string {
  const t = tipTexts();
  return t.listTip(firstOption ?? t.listTipName);
}
