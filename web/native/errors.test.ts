import { afterEach, describe, expect, it } from "vitest";
import { setLanguage } from "../locale";
import { errorText, nativeErrorTable, translateNativeError } from "./errors";

const fallback = "Something went wrong. Please try again.";

afterEach(() => setLanguage("zh"));

describe("translateNativeError", () => {
  it.each([
    ["未登录 iCloud，无法备份", "You're not signed in to iCloud, so backups aren't available."],
    ["未登录 iCloud，无法备份。", fallback],
    ["iCloud 云盘不可用", "iCloud Drive isn't available. Turn on iCloud Drive in Settings."],
    ["iCloud 云盘不可用：容器为空", "iCloud Drive isn't available. Turn on iCloud Drive in Settings."],
    ["备份内容编码失败", "Couldn't encode the backup."],
    ["非法备份文件名：../x.json", "Invalid backup file name: ../x.json"],
    ["备份文件不存在：phone-2026.json", "Backup file not found: phone-2026.json"],
    ["备份文件不存在：", "Backup file not found: "],
    ["备份文件不存在：手机备份.json", fallback],
    ["从 iCloud 下载备份超时：a.json", "Timed out downloading the backup from iCloud: a.json"],
    ["读写 iCloud 文件失败：The operation couldn’t be completed.", "Couldn't read or write the iCloud file: The operation couldn’t be completed."],
    ["读取备份返回空", "The backup file was empty."],
    ["没有可用的 Activity", "The app isn't in the foreground. Try again."],
    ["被新的选择请求取代", "Replaced by a newer folder selection."],
    ["无法在备份文件夹里创建 mac.json", "Couldn't create mac.json in the backup folder."],
    ["无法打开 mac.json 写入", "Couldn't open mac.json for writing."],
    ["无法打开 a 写入 b 写入", fallback],
    ["备份文件 a.json 不存在", "Backup file a.json not found."],
    ["无法读取 a.json", "Couldn't read a.json."],
    ["还没有选择备份文件夹", "No backup folder selected yet."],
    ["Network unreachable", "Network unreachable"],
    ["网络断开", fallback],
    ["Disk full: $& $1", "Disk full: $& $1"],
    ["备份文件不存在：$&.json", "Backup file not found: $&.json"],
  ])("%j gives %j", (text, expected) => {
    expect(translateNativeError(text)).toBe(expected);
  });

  it("writes every English text with the ASCII apostrophe", () => {
    for (const row of nativeErrorTable) expect(row.en).not.toContain("\u2019");
  });
});

describe("errorText", () => {
  it.each([
    [
      "the reason after the last cause, without exception name and location",
      new Error("Sync failed Caused by: x Caused by: IllegalStateException: zone missing (at Engine.swift:42)"),
      "zone missing",
    ],
    ["a dotted exception name stays", "Caused by: java.lang.IllegalStateException: boom", "java.lang.IllegalStateException: boom"],
    ["a bare Error: prefix goes", "Error:   quota exceeded", "quota exceeded"],
    ["a remark not at the end stays", "failed (at start) later", "failed (at start) later"],
    ["an object with a message", { message: "  timed out  " }, "timed out"],
    ["a plain value", 42, "42"],
    ["Chinese kept in Chinese", "Caused by: 备份文件不存在：手机.json", "备份文件不存在：手机.json"],
  ])("%s", (_name, error, expected) => {
    setLanguage("zh");
    expect(errorText(error)).toBe(expected);
  });

  it.each([
    ["备份文件不存在：phone.json", "Backup file not found: phone.json"],
    ["备份文件不存在：手机.json", fallback],
    ["Caused by: RuntimeError: 网络断开", fallback],
    ["Caused by: Exception: disk full (at Store.kt:10)", "disk full"],
  ])("in English %j gives %j", (message, expected) => {
    setLanguage("en");
    expect(errorText(new Error(message))).toBe(expected);
  });
});
