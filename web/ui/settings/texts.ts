// The settings page's texts. "’" is U+2019. Texts that name the other platform's places are
// worded for this one: this computer, Linux, the desktop's settings, the installed build.

import { textTable } from "../../locale";

export const settingsTexts = textTable({
  zh: {
    authorized: "已允许",
    provisional: "静默允许（不弹横幅）",
    denied: "已关闭",
    notDetermined: "还没询问",
    unavailable: "不可用（需要用安装好的版本运行）",
    noService: "不可用（没有正在运行的通知服务）",
    unknown: "未知",
    general: "通用",
    autostartFailed: (error: string) => `开机自启设置失败：${error}`,
    openAtLogin: "登录时打开 Mirelo",
    openAtLoginDesc: "开机后常驻托盘。提醒由 Mirelo 自己的后台程序负责，App 没开也会到点弹出。",
    openAtLoginSwitch: "登录时打开",
    defaultMode: "默认提醒方式",
    defaultModeDesc: "这台电脑上两种都是到点一条通知；强提醒在手机上像闹钟一样响，避免手机和电脑一起响。",
    notifications: "通知",
    systemNotif: "系统通知",
    loading: "读取中…",
    openSystemSettings: "打开桌面设置…",
    data: "数据",
    analytics: "匿名使用统计与崩溃报告",
    analyticsDesc:
      "只记「记了一条 / 完成了一条」这类动作和系统版本，App 出错或崩溃时发一份匿名报告；不含任何任务内容。关掉即两样都停止发送。",
    analyticsFailed: (error: string) => `没能保存这个开关：${error}`,
    dataFile: (path: string) => `数据文件：${path}`,
    showInFolder: "在文件管理器中显示",
    importLabel: "从备份文件导入",
    importDescA: "手动选一份 Mirelo 备份 .json（比如别处拷来的）。和「从云盘恢复」一样会",
    importDescStrong: "覆盖",
    importDescB: "这台电脑上的全部数据， 覆盖前会把现有数据另存一份。导入的数据不会推给其他设备，之后的修改照常同步。",
    chooseFile: "选择文件…",
  },
  en: {
    authorized: "Allowed",
    provisional: "Delivered quietly (no banners)",
    denied: "Off",
    notDetermined: "Not asked yet",
    unavailable: "Unavailable (run the installed build)",
    noService: "Unavailable (no notification service is running)",
    unknown: "Unknown",
    general: "General",
    autostartFailed: (error: string) => `Couldn’t change Open at Login: ${error}`,
    openAtLogin: "Open Mirelo at Login",
    openAtLoginDesc:
      "Stays in the tray after startup. Mirelo’s own background agent rings the reminders, so they fire even when the app isn’t open.",
    openAtLoginSwitch: "Open at Login",
    defaultMode: "Default reminder type",
    defaultModeDesc:
      "On this computer, both send one notification on time. Alarms ring like an alarm on your phone, so your phone and computer don’t ring together.",
    notifications: "Notifications",
    systemNotif: "System notifications",
    loading: "Loading…",
    openSystemSettings: "Open Desktop Settings…",
    data: "Data",
    analytics: "Anonymous Usage Stats & Crash Reports",
    analyticsDesc:
      "Records only actions like “added one” or “completed one” plus the Linux version, and sends an anonymous report if the app hits an error or crashes. Never includes task content. Turn it off to stop both.",
    analyticsFailed: (error: string) => `Couldn’t save this setting: ${error}`,
    dataFile: (path: string) => `Data file: ${path}`,
    showInFolder: "Show in File Manager",
    importLabel: "Import from Backup File",
    importDescA: "Pick a Mirelo backup .json by hand (e.g. copied from elsewhere). Like “Restore from Cloud Drive”, it ",
    importDescStrong: "replaces",
    importDescB:
      " all data on this computer; your current data is saved aside first. Imported data isn’t pushed to other devices; later changes sync as usual.",
    chooseFile: "Choose File…",
  },
});

export const soundTexts = textTable({
  zh: {
    title: "提醒铃声",
    hint: "这台电脑上的提醒都放短版；强提醒的长版铃声在手机上响。",
    macDefault: "这台电脑的系统通知声",
    missing: "铃声文件不在安装好的版本里，无法试听（安装时漏了 share/app.mirelo.desktop/sounds）",
    changed: (name: string) => `提醒铃声改为「${name}」，已排的提醒已按新铃声重排`,
  },
  en: {
    title: "Sound",
    hint: "Reminders on this computer play the short version; the long Alarm ring plays on your phone.",
    macDefault: "This computer’s notification sound",
    missing: "Can’t preview: the sound file isn’t in the installed build (share/app.mirelo.desktop/sounds missing from the install)",
    changed: (name: string) => `Sound changed to “${name}”. Scheduled reminders now use it.`,
  },
});
