// The store's texts in both languages. The apostrophes of "isn’t", "Can’t", "Couldn’t" and "wasn’t" are U+2019.

import { textTable } from "../locale";

export const storeTexts = textTable({
  zh: {
    trayOverdue: (n: number) => `过期 ${n} 件`,
    trayMore: (n: number) => `…还有 ${n} 件`,
    allDay: "全天",
    notLoaded: "数据还没载入",
    notifWarning: (error: string) => `系统通知：${error}`,
    fileUnreadable: (error: string) => `数据文件无法读取，已停止写入：${error}`,
    syncLocalReset: "设备间同步的本地记录损坏，已重建；之前没来得及上传的修改可能要再改一次才会同步",
    readFailed: (error: string) => `读取数据失败：${error}`,
    imported: "已导入",
    importedAside: (path: string) => `已导入。原数据另存在 ${path}`,
    cancelFailed: (error: string) => `撤掉提醒失败：${error}`,
    remoteSaveFailed: (error: string) => `别的设备上的修改没能存下来，稍后会重试：${error}`,
    tooMuchData: (error: string) => `数据太多，这次修改没有保存：${error}`,
  },
  en: {
    trayOverdue: (n: number) => `${n} overdue`,
    trayMore: (n: number) => `…and ${n} more`,
    allDay: "All day",
    notLoaded: "Data isn’t loaded yet",
    notifWarning: (error: string) => `System notification: ${error}`,
    fileUnreadable: (error: string) => `Can’t read the data file; saving is paused: ${error}`,
    syncLocalReset:
      "Local sync records were damaged and have been rebuilt. Changes that hadn’t uploaded yet may need to be made again to sync",
    readFailed: (error: string) => `Couldn’t read data: ${error}`,
    imported: "Imported",
    importedAside: (path: string) => `Imported. Your previous data was saved to ${path}`,
    cancelFailed: (error: string) => `Couldn’t remove reminders: ${error}`,
    remoteSaveFailed: (error: string) => `Couldn’t save changes from your other devices; will retry: ${error}`,
    tooMuchData: (error: string) => `Too much data; this change wasn’t saved: ${error}`,
  },
});
