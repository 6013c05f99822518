// Display texts for errors that come back from the native side. Native messages arrive in the
// UI language already, but some bridge messages are Chinese whatever the language; in English
// the known ones are translated and any other Chinese text gives way to a generic sentence.

import { isEnglish } from "../locale";

export const unknownReasonEn = "Something went wrong. Please try again.";

export interface NativeErrorRow {
  /** Anchored at the start (and at the end when the row is whole-text or has a capture). */
  pattern: RegExp;
  en: string;
}

function whole(zh: string, en: string): NativeErrorRow {
  return { pattern: new RegExp(`^${escape(zh)}$`), en };
}

function prefix(zh: string, en: string): NativeErrorRow {
  return { pattern: new RegExp(`^${escape(zh)}`), en };
}

/** `zh` holds one "{1}": any characters, greedy, up to the fixed text after it or the end. */
function capture(zh: string, en: string): NativeErrorRow {
  const [before = "", after = ""] = zh.split("{1}");
  return { pattern: new RegExp(`^${escape(before)}([\\s\\S]*)${escape(after)}$`), en };
}

function escape(text: string): string {
  return text.replace(/[.*+?^${}()|[\]\\]/g, "\\$&");
}

export const nativeErrorTable: readonly NativeErrorRow[] = [
  whole("未登录 iCloud，无法备份", "You're not signed in to iCloud, so backups aren't available."),
  prefix("iCloud 云盘不可用", "iCloud Drive isn't available. Turn on iCloud Drive in Settings."),
  whole("备份内容编码失败", "Couldn't encode the backup."),
  capture("非法备份文件名：{1}", "Invalid backup file name: {1}"),
  capture("备份文件不存在：{1}", "Backup file not found: {1}"),
  capture("从 iCloud 下载备份超时：{1}", "Timed out downloading the backup from iCloud: {1}"),
  capture("读写 iCloud 文件失败：{1}", "Couldn't read or write the iCloud file: {1}"),
  whole("读取备份返回空", "The backup file was empty."),
  whole("没有可用的 Activity", "The app isn't in the foreground. Try again."),
  whole("被新的选择请求取代", "Replaced by a newer folder selection."),
  capture("无法在备份文件夹里创建 {1}", "Couldn't create {1} in the backup folder."),
  capture("无法打开 {1} 写入", "Couldn't open {1} for writing."),
  capture("备份文件 {1} 不存在", "Backup file {1} not found."),
  capture("无法读取 {1}", "Couldn't read {1}."),
  whole("还没有选择备份文件夹", "No backup folder selected yet."),
];

const hanRange = /[\u4E00-\u9FFF]/;

export function translateNativeError(text: string): string {
  for (const row of nativeErrorTable) {
    const match = row.pattern.exec(text);
    if (match === null) continue;
    const english = row.en.replace("{1}", () => match[1] ?? "");
    return hanRange.test(english) ? unknownReasonEn : english;
  }
  return hanRange.test(text) ? unknownReasonEn : text;
}

function messageOf(error: unknown): string {
  if (error instanceof Error) return error.message;
  if (typeof error === "object" && error !== null && typeof (error as { message?: unknown }).message === "string") {
    return (error as { message: string }).message;
  }
  return String(error);
}

const causedBy = "Caused by:";
const exceptionLead = /^\s*[A-Za-z]*(?:Exception|Error):\s*/;
const atRemark = /\s*\(at [^)]*\)\s*$/;

/** The sync status's way of showing an error: the innermost reason, without exception names or locations. */
export function errorText(error: unknown): string {
  let text = messageOf(error);
  const cut = text.lastIndexOf(causedBy);
  if (cut >= 0) text = text.slice(cut + causedBy.length);
  text = text.replace(exceptionLead, "").replace(atRemark, "").trim();
  return isEnglish() ? translateNativeError(text) : text;
}
