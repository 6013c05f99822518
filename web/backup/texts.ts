// The backup flows' texts. The Mac's cloud service is this platform's cloud drive folder here,
// and "this Mac" is this computer; file names stay as the phone edition writes them.

import { textTable } from "../locale";

export const lowSpaceTexts = textTable({
  zh: {
    mac: (gb: string) => `这台电脑只剩 ${gb} GB 空间，云盘可能暂停下载，手机的备份会读不到。清理出 10 GB 以上再试`,
    withHint: (text: string, hint: string) => `${text}（${hint}）`,
  },
  en: {
    mac: (gb: string) =>
      `Only ${gb} GB left on this computer. The cloud drive may pause downloads, so backups from your phone can't be read. Free up at least 10 GB and try again.`,
    withHint: (text: string, hint: string) => `${text} (${hint})`,
  },
});

export const icloudBackupTexts = textTable({
  zh: {
    cantRestore: "无法恢复",
    restoreConfirm: (summary: string) => `${summary}\n\n恢复会覆盖这台电脑上现有的全部提醒（覆盖前会在本机另存一份）。继续吗？`,
    restoreTitle: "从云盘恢复",
    restoreOk: "覆盖并恢复",
    cancel: "取消",
    restoreFailed: (error: string) => `从云盘文件夹恢复失败：${error}`,
    backedUp: "已备份到云盘文件夹（mac-latest.json）",
    backupFailed: (error: string) => `备份到云盘文件夹失败：${error}`,
    group: "云盘备份",
    directHint: "经由本机 ~/Library/Mobile Documents 下的云盘文件夹读写（sync-account.json 里没有指定云盘文件夹）。",
    phoneLabel: "手机的最新备份",
    loading: "正在读取云盘文件夹…（文件没下载到本机时最多等 30 秒）",
    noPhone: "云盘文件夹里还没有手机的备份。在手机上的 Mirelo「设置」里备份一次，等同步过来再刷新。",
    modified: (time: string) => `修改于 ${time}`,
    refresh: "刷新",
    restoring: "恢复中…",
    restore: "从云盘恢复…",
    macLabel: "备份这台电脑",
    macDesc: "写成云盘文件夹里的 mac-latest.json，与手机的备份并排，不会覆盖手机自己的备份。",
    macNever: " 还没备份过。",
    macLast: (time: string) => ` 上次：${time}。`,
    backingUp: "备份中…",
    backup: "备份到云盘",
  },
  en: {
    cantRestore: "Can’t Restore",
    restoreConfirm: (summary: string) =>
      `${summary}\n\nRestoring replaces all reminders on this computer (a copy is saved on this computer first). Continue?`,
    restoreTitle: "Restore from Cloud Drive",
    restoreOk: "Replace and Restore",
    cancel: "Cancel",
    restoreFailed: (error: string) => `Couldn’t restore from the cloud drive folder: ${error}`,
    backedUp: "Backed up to the cloud drive folder (mac-latest.json)",
    backupFailed: (error: string) => `Couldn’t back up to the cloud drive folder: ${error}`,
    group: "Cloud Drive Backup",
    directHint:
      "Reading and writing through the cloud drive folder under ~/Library/Mobile Documents on this computer (sync-account.json names no drive folder).",
    phoneLabel: "Latest Phone Backup",
    loading: "Reading the cloud drive folder… (up to 30 seconds if the file isn’t on this computer yet)",
    noPhone:
      "No phone backup in the cloud drive folder yet. Back up once in Mirelo on your phone (in its Settings), then refresh after it syncs.",
    modified: (time: string) => `Modified ${time}`,
    refresh: "Refresh",
    restoring: "Restoring…",
    restore: "Restore from Cloud Drive…",
    macLabel: "Back Up This Computer",
    macDesc: "Saved as mac-latest.json in the cloud drive folder, next to the phone’s backups. It never overwrites them.",
    macNever: " Not backed up yet.",
    macLast: (time: string) => ` Last backup: ${time}.`,
    backingUp: "Backing Up…",
    backup: "Back Up to Cloud Drive",
  },
});

/** The import flow's texts (the menu item and the settings row). */
export const importTexts = textTable({
  zh: {
    cannotImport: "无法导入",
    importConfirm: (summary: string) => `${summary}\n\n导入会覆盖这台电脑上现有的全部提醒（覆盖前会另存一份）。继续吗？`,
    importTitle: "从备份导入",
    importOk: "覆盖并导入",
    cancel: "取消",
    importFailed: (error: string) => `导入失败：${error}`,
  },
  en: {
    cannotImport: "Can’t Import",
    importConfirm: (summary: string) =>
      `${summary}\n\nImporting replaces all reminders on this computer (your current data is saved aside first). Continue?`,
    importTitle: "Import from Backup",
    importOk: "Replace and Import",
    cancel: "Cancel",
    importFailed: (error: string) => `Import failed: ${error}`,
  },
});
