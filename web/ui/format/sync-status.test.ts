import { afterEach, describe, expect, it } from "vitest";
import { set24HourClock, setLanguage, type UiLanguage } from "../../locale";
import type { SyncStatusReport } from "../../native/types";
import { syncErrorText, syncStatusLine, syncWhenText } from "./sync-status";

afterEach(() => {
  setLanguage("zh");
  set24HourClock(null);
});

const report = (over: Partial<SyncStatusReport> = {}): SyncStatusReport => ({
  supported: true,
  reason: "",
  started: true,
  signedIn: true,
  lastSyncAt: null,
  lastError: null,
  pending: 0,
  inbox: 0,
  fullUploadNeeded: null,
  ...over,
});

// Local times, so every zone sees the same calendar days.
const now = new Date(2026, 2, 5, 15, 30).getTime();
const earlierToday = new Date(2026, 2, 5, 9, 5).getTime();
const yesterday = new Date(2026, 2, 4, 21, 0).getTime();
const lastWeek = new Date(2026, 1, 27, 8, 0).getTime();

function inLanguage<T>(lang: UiLanguage, f: () => T): T {
  setLanguage(lang);
  set24HourClock(false);
  return f();
}

describe("sync status line", () => {
  it.each<[string, SyncStatusReport | null, string | null, number, boolean, string, string]>([
    ["no report yet", null, null, 0, false, "读取中…", "Loading…"],
    ["unsupported without a reason", report({ supported: false }), null, 0, false, "这台电脑暂不支持", "Not supported on this computer"],
    ["unsupported with the native reason", report({ supported: false, reason: "开发模式不同步" }), "x", 0, false, "开发模式不同步", "开发模式不同步"],
    ["a page error before the start", report({ started: false }), "Signed out of the sync server", 0, false, "没有登录同步服务器，同步已暂停", "Not signed in to the sync server. Sync is paused"],
    ["not started yet", report({ started: false }), null, 0, false, "正在启动…", "Starting…"],
    ["signed out", report({ signedIn: false, lastError: "x" }), null, 0, false, "没有登录同步服务器，同步已暂停", "Not signed in to the sync server. Sync is paused"],
    ["native error", report({ lastError: "Fetch failed (sync error 4): reset" }), null, 0, false, "网络不稳定，稍后会自动重试", "Network is unstable. Will retry shortly"],
    ["one waiting to upload", report({ pending: 1 }), null, 0, true, "等待上传 1 条", "1 change waiting to upload"],
    ["web and native uploads with an inbox", report({ pending: 1, inbox: 3 }), null, 2, true, "等待上传 3 条 · 等待处理 3 条", "3 changes waiting to upload · 3 changes waiting to apply"],
    ["only an inbox", report({ inbox: 1 }), null, 0, true, "等待处理 1 条", "1 change waiting to apply"],
    ["on, never synced", report(), null, 0, true, "已开启，还没同步过", "On, not synced yet"],
    ["synced today", report({ lastSyncAt: earlierToday }), null, 0, true, "今天 09:05 已同步", "Last synced: Today 9:05 AM"],
    ["synced yesterday", report({ lastSyncAt: yesterday }), null, 0, true, "3月4日 21:00 已同步", "Last synced: Yesterday 9:00 PM"],
    ["synced last week", report({ lastSyncAt: lastWeek }), null, 0, true, "2月27日 08:00 已同步", "Last synced: Feb 27, 8:00 AM"],
    // The account file, when it keeps sync from running, is named above the errors it causes.
    [
      "no account file, and the start's error",
      report({ signedIn: false, started: false, account: "missing" }),
      "Sync server account unavailable (not signed in to the sync server)",
      0,
      false,
      "还没设置同步：添加 sync-account.json（见 README 的 Sync 一节）",
      "Sync isn’t set up: add sync-account.json (see Sync in the README)",
    ],
    [
      "an account file open to others",
      report({ signedIn: false, lastError: "x", account: "mode" }),
      null,
      0,
      false,
      "同步已暂停：别人也能读写 sync-account.json（权限须为 0600）",
      "Sync paused: others may read or write sync-account.json (it must be mode 0600)",
    ],
    [
      "an account file naming a remote http server",
      report({ signedIn: false, account: "http" }),
      null,
      0,
      false,
      "同步已暂停：sync-account.json 里的明文 http 只能连这台电脑，请改用 https",
      "Sync paused: plain http in sync-account.json reaches only this computer; use https",
    ],
    ["an account file owned by another user", report({ signedIn: false, account: "owner" }), null, 0, false, "同步已暂停：sync-account.json 属于别的用户", "Sync paused: sync-account.json belongs to another user"],
    // Signed in, the file changed a moment ago: the engine's own state still holds.
    ["signed in while the file was just removed", report({ account: "missing", pending: 1 }), null, 0, true, "等待上传 1 条", "1 change waiting to upload"],
    ["a usable file the engine has not signed in with yet", report({ signedIn: false, account: "ok" }), null, 0, false, "没有登录同步服务器，同步已暂停", "Not signed in to the sync server. Sync is paused"],
  ])("%s", (_name, r, webError, webPending, ok, zh, en) => {
    for (const [lang, text] of [["zh", zh], ["en", en]] as const) {
      expect(inLanguage(lang, () => syncStatusLine(r, webError, now, webPending))).toEqual({ ok, text });
    }
  });

  it("the today form follows the local calendar day, not 24 hours", () => {
    const justAfterMidnight = new Date(2026, 2, 5, 0, 1).getTime();
    expect(inLanguage("zh", () => syncWhenText(justAfterMidnight, now))).toBe("今天 00:01");
    expect(inLanguage("zh", () => syncWhenText(justAfterMidnight - 2 * 60_000, now))).toBe("3月4日 23:59");
  });
});

describe("sync error texts", () => {
  // The engine answers in the UI language, so each case gives the text of each language.
  it.each<[string, unknown, unknown, string, string]>([
    ["the original code form", "上传失败（CKError 25）：配额", "Upload failed (CKError 25): quota", "同步服务器空间已满，同步已暂停——清理同步服务器空间后会自动继续", "Sync server storage is full. Sync is paused and resumes once you free up space"],
    ["the engine's code form", "上传失败（同步错误 7）：太快", "Upload failed (sync error 7): too fast", "同步太频繁，被同步服务器限流了，稍后会自动重试", "Syncing too often, the sync server is rate-limiting. Will retry shortly"],
    ["a code without a text", "读取失败（同步错误 27）：太大", "Fetch failed (Sync Error 27): too big", "同步出错（代码 27），稍后会自动重试", "Sync error (code 27). Will retry shortly"],
    ["signed out, engine wording", "已退出同步服务器", "Signed out of the sync server", "没有登录同步服务器，同步已暂停", "Not signed in to the sync server. Sync is paused"],
    ["not signed in, inside the account text", "同步服务器账号不可用（没有登录同步服务器）", "Sync server account unavailable (not signed in to the sync server)", "没有登录同步服务器，同步已暂停", "Not signed in to the sync server. Sync is paused"],
    ["not signed in, original wording, any case", "没有登录 ICLOUD", "NOT SIGNED IN TO ICLOUD", "没有登录同步服务器，同步已暂停", "Not signed in to the sync server. Sync is paused"],
    ["account unavailable", "同步服务器账号不可用（受限）", "Sync server account unavailable (restricted)", "同步服务器账号暂时不可用，同步已暂停", "Sync server account is temporarily unavailable. Sync is paused"],
    ["the clause before a colon", new Error("Error: 上传失败：服务器拒绝"), new Error("Error: Upload failed: server said no"), "上传失败", "Upload failed"],
    ["a long clause", "x".repeat(81) + ": detail", "x".repeat(81) + ": detail", "同步出错，稍后会自动重试", "Sync error. Will retry shortly"],
  ])("%s", (_name, zhError, enError, zh, en) => {
    expect(inLanguage("zh", () => syncErrorText(zhError))).toBe(zh);
    expect(inLanguage("en", () => syncErrorText(enError))).toBe(en);
  });

  it.each([
    ["zh", 40, "同".repeat(40)],
    ["zh", 41, "同步出错，稍后会自动重试"],
    ["en", 80, "e".repeat(80)],
    ["en", 81, "Sync error. Will retry shortly"],
  ] as const)("%s: a first clause of %i code units", (lang, n, expected) => {
    const clause = (lang === "zh" ? "同" : "e").repeat(n);
    expect(inLanguage(lang, () => syncErrorText(lang === "zh" ? `${clause}：后面` : `${clause}: after`))).toBe(expected);
  });
});
