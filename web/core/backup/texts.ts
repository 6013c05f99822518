// User-visible texts of the backup and store documents.

import { textTable } from "../../locale";

export const backupTexts = textTable({
  zh: {
    notJson: "备份文件不是合法 JSON",
    rootNotObject: "备份格式错误：根节点不是对象",
    noSchema: "备份格式错误：缺少 schemaVersion",
    newerVersion: (n: number) => `备份来自更新版本（v${n}），请先升级 App`,
    noExportedAt: "备份格式错误：缺少导出时间",
    noLists: "备份格式错误：缺少任务或实例列表",
    kvNotArray: "备份格式错误：偏好列表非数组",
    badTask: (n: number) => `备份损坏：第 ${n} 条任务字段非法`,
    badOcc: (n: number) => `备份损坏：第 ${n} 条实例字段非法`,
    badKv: "备份损坏：偏好条目字段非法",
    dupTask: "备份损坏：任务 id 重复",
    dupOcc: "备份损坏：实例 id 重复",
    tooLarge: (mb: number) => `文件太大（超过 ${mb} MB）`,
    tooManyTasks: (n: number, limit: number) => `任务太多（${n} 件，最多 ${limit} 件）`,
    tooManyOccs: (n: number, limit: number) => `实例太多（${n} 条，最多 ${limit} 条）`,
    unknownReason: "出了点问题，请稍后再试",
  },
  en: {
    notJson: "The backup file isn't valid JSON",
    rootNotObject: "Invalid backup format: the root is not an object",
    noSchema: "Invalid backup format: missing schemaVersion",
    newerVersion: (n: number) => `This backup is from a newer version (v${n}). Update the app first.`,
    noExportedAt: "Invalid backup format: missing export time",
    noLists: "Invalid backup format: missing tasks or occurrences",
    kvNotArray: "Invalid backup format: preferences are not a list",
    badTask: (n: number) => `Corrupted backup: task #${n} has invalid fields`,
    badOcc: (n: number) => `Corrupted backup: occurrence #${n} has invalid fields`,
    badKv: "Corrupted backup: a preference entry has invalid fields",
    dupTask: "Corrupted backup: duplicate task id",
    dupOcc: "Corrupted backup: duplicate occurrence id",
    tooLarge: (mb: number) => `The file is too large (over ${mb} MB)`,
    tooManyTasks: (n: number, limit: number) => `Too many tasks (${n}; at most ${limit})`,
    tooManyOccs: (n: number, limit: number) => `Too many occurrences (${n}; at most ${limit})`,
    unknownReason: "Something went wrong. Please try again.",
  },
});

export interface SummaryValues {
  device: string;
  time: string;
  tasks: number;
  open: number;
}

export const backupSummaryTexts = textTable({
  zh: {
    unknownDevice: "未知设备",
    summary: (v: SummaryValues) => `来自「${v.device}」，导出于 ${v.time}；共 ${v.tasks} 件任务，其中 ${v.open} 件未完成。`,
  },
  en: {
    unknownDevice: "Unknown device",
    summary: (v: SummaryValues) =>
      `From \u201c${v.device}\u201d, exported ${v.time}. ${v.tasks === 1 ? "1 task" : `${v.tasks} tasks`}, ${v.open} not done.`,
  },
});
