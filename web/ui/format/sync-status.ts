// The one-line sync status that the settings card and the sidebar footer show, built from the
// engine's status report, the page's own last sync error and the web outbox.
//
// Error texts of the engine are recognised by what they contain, without regard to case: the
// engine writes its account texts and its error codes in its own wording ("sync error 9"),
// and a status such as "not signed in" may come in lower case inside a longer sentence.

import { isEnglish, textTable } from "../../locale";
import { errorText } from "../../native/errors";
import type { SyncAccountState, SyncStatusReport } from "../../native/types";
import { dayKey, formatDayTime, formatTime } from "./time";

export type SyncStatusKind =
  | { kind: "signedOut" }
  | { kind: "error"; text: string }
  | { kind: "backlog"; upload: number; inbox: number }
  | { kind: "on" }
  | { kind: "synced"; at: number };

export interface SyncStatusLine {
  /** The status is good news. */
  ok: boolean;
  text: string;
}

export const syncTexts = textTable({
  zh: {
    reading: "读取中…",
    unsupported: "这台电脑暂不支持",
    starting: "正在启动…",
    notSignedIn: "没有登录同步服务器，同步已暂停",
    accountUnavailable: "同步服务器账号暂时不可用，同步已暂停",
    genericError: "同步出错，稍后会自动重试",
    codeError: (code: number) => `同步出错（代码 ${code}），稍后会自动重试`,
    pending: (n: number) => `等待上传 ${n} 条`,
    waitingInbox: (n: number) => `等待处理 ${n} 条`,
    both: (a: string, b: string) => `${a} · ${b}`,
    neverSynced: "已开启，还没同步过",
    synced: (when: string) => `${when} 已同步`,
  },
  en: {
    reading: "Loading…",
    unsupported: "Not supported on this computer",
    starting: "Starting…",
    notSignedIn: "Not signed in to the sync server. Sync is paused",
    accountUnavailable: "Sync server account is temporarily unavailable. Sync is paused",
    genericError: "Sync error. Will retry shortly",
    codeError: (code: number) => `Sync error (code ${code}). Will retry shortly`,
    pending: (n: number) => (n === 1 ? "1 change waiting to upload" : `${n} changes waiting to upload`),
    waitingInbox: (n: number) => (n === 1 ? "1 change waiting to apply" : `${n} changes waiting to apply`),
    both: (a: string, b: string) => `${a} · ${b}`,
    neverSynced: "On, not synced yet",
    synced: (when: string) => `Last synced: ${when}`,
  },
});

/** Texts of the engine's error codes, which keep the numbering of the engine's error kinds. */
export const syncCodeTexts = textTable({
  zh: {
    3: "网络不通，联网后会自动补上",
    4: "网络不稳定，稍后会自动重试",
    6: "同步服务器暂时不可用，稍后会自动重试",
    7: "同步太频繁，被同步服务器限流了，稍后会自动重试",
    9: "没有登录同步服务器，同步已暂停",
    10: "同步服务器拒绝了访问（权限不足）",
    23: "同步服务器正忙，稍后会自动重试",
    25: "同步服务器空间已满，同步已暂停——清理同步服务器空间后会自动继续",
    28: "同步服务器里的同步数据被删除了，正在重建",
    34: "网络中断，稍后会自动重试",
    36: "同步服务器账号暂时不可用，稍后会自动重试",
  },
  en: {
    3: "No internet connection. Will catch up once you’re online",
    4: "Network is unstable. Will retry shortly",
    6: "The sync server is temporarily unavailable. Will retry shortly",
    7: "Syncing too often, the sync server is rate-limiting. Will retry shortly",
    9: "Not signed in to the sync server. Sync is paused",
    10: "The sync server denied access (insufficient permissions)",
    23: "The sync server is busy. Will retry shortly",
    25: "Sync server storage is full. Sync is paused and resumes once you free up space",
    28: "Sync data on the sync server was deleted. Rebuilding",
    34: "Network interrupted. Will retry shortly",
    36: "Sync server account is temporarily unavailable. Will retry shortly",
  },
});

export const syncCardTexts = textTable({
  zh: {
    readFailed: "读取同步状态失败",
    group: "设备间同步",
    label: "手机与这台电脑之间同步",
    desc: "新建、编辑、完成、暂缓、删除经同步服务器同步；一台设备上完成，其他设备上的提醒随即撤掉。",
  },
  en: {
    readFailed: "Couldn’t read sync status",
    group: "Sync Across Devices",
    label: "Sync between your phone and this computer",
    desc: "New, edited, done, snoozed, and deleted tasks sync through your sync server. Mark one done on any device and its reminders stop on the others.",
  },
});

/**
 * The account file when it is missing or cannot be used: how to set it up (the README's Sync
 * section holds the rest), or what to mend.
 */
export const syncAccountTexts = textTable<Record<Exclude<SyncAccountState, "ok">, string>>({
  zh: {
    missing: "还没设置同步：添加 sync-account.json（见 README 的 Sync 一节）",
    notFile: "同步已暂停：sync-account.json 不是普通文件",
    owner: "同步已暂停：sync-account.json 属于别的用户",
    mode: "同步已暂停：别人也能读写 sync-account.json（权限须为 0600）",
    unreadable: "同步已暂停：读不了 sync-account.json",
    malformed: "同步已暂停：sync-account.json 的格式不对",
    server: "同步已暂停：sync-account.json 里的 server 须是 https:// 地址",
    http: "同步已暂停：sync-account.json 里的明文 http 只能连这台电脑，请改用 https",
    database: "同步已暂停：sync-account.json 里的 database 不是有效的数据库名",
  },
  en: {
    missing: "Sync isn’t set up: add sync-account.json (see Sync in the README)",
    notFile: "Sync paused: sync-account.json isn’t a regular file",
    owner: "Sync paused: sync-account.json belongs to another user",
    mode: "Sync paused: others may read or write sync-account.json (it must be mode 0600)",
    unreadable: "Sync paused: couldn’t read sync-account.json",
    malformed: "Sync paused: sync-account.json isn’t in the expected form",
    server: "Sync paused: “server” in sync-account.json must be an https:// address",
    http: "Sync paused: plain http in sync-account.json reaches only this computer; use https",
    database: "Sync paused: “database” in sync-account.json isn’t a valid database name",
  },
});

// The engine's account texts in both languages and both wordings, lower case.
const signedOutMarks = [
  "没有登录 icloud",
  "已退出登录",
  "not signed in to icloud",
  "signed out of icloud",
  "没有登录同步服务器",
  "已退出同步服务器",
  "not signed in to the sync server",
  "signed out of the sync server",
];
const unavailableMarks = ["icloud 账号不可用", "icloud account unavailable", "同步服务器账号不可用", "sync server account unavailable"];
const errorCode = /(?:ckerror|sync error|同步错误) (\d+)/i;

export function syncStatusKind(input: {
  signedIn: boolean;
  lastError: string | null;
  nativePending: number;
  webPending: number;
  inbox: number;
  lastSyncAt: number | null;
}): SyncStatusKind {
  if (!input.signedIn) return { kind: "signedOut" };
  if (input.lastError !== null) return { kind: "error", text: input.lastError };
  const upload = input.nativePending + input.webPending;
  if (upload > 0 || input.inbox > 0) return { kind: "backlog", upload, inbox: input.inbox };
  if (input.lastSyncAt === null) return { kind: "on" };
  return { kind: "synced", at: input.lastSyncAt };
}

export function syncErrorText(error: unknown): string {
  const t = errorText(error);
  const texts = syncTexts();
  const code = errorCode.exec(t);
  if (code !== null) {
    const n = Number(code[1]);
    return (syncCodeTexts() as Record<number, string | undefined>)[n] ?? texts.codeError(n);
  }
  const lower = t.toLowerCase();
  if (signedOutMarks.some((m) => lower.includes(m))) return texts.notSignedIn;
  if (unavailableMarks.some((m) => lower.includes(m))) return texts.accountUnavailable;
  const clause = t.split(/[：:]/, 1)[0]!;
  return clause.length > (isEnglish() ? 80 : 40) ? texts.genericError : clause;
}

export function syncWhenText(at: number, now: number): string {
  const time = formatTime(at);
  if (dayKey(at) === dayKey(now)) return isEnglish() ? `Today ${time}` : `今天 ${time}`;
  if (isEnglish()) return formatDayTime(at, now);
  const d = new Date(at);
  return `${d.getMonth() + 1}月${d.getDate()}日 ${time}`;
}

export function syncStatusLine(report: SyncStatusReport | null, webError: string | null, now: number, webPending: number): SyncStatusLine {
  const texts = syncTexts();
  if (report === null) return { ok: false, text: texts.reading };
  if (!report.supported) return { ok: false, text: report.reason === "" ? texts.unsupported : report.reason };
  // Without a usable account file nothing syncs: what to set up or mend is the news, not the
  // start's or the engine's echo of it.
  const account = report.account ?? null;
  if (!report.signedIn && account !== null && account !== "ok") return { ok: false, text: syncAccountTexts()[account] };
  if (webError !== null) return { ok: false, text: syncErrorText(webError) };
  if (!report.started) return { ok: false, text: texts.starting };
  const status = syncStatusKind({
    signedIn: report.signedIn,
    lastError: report.lastError,
    nativePending: report.pending,
    webPending,
    inbox: report.inbox,
    lastSyncAt: report.lastSyncAt,
  });
  switch (status.kind) {
    case "signedOut":
      return { ok: false, text: texts.notSignedIn };
    case "error":
      return { ok: false, text: syncErrorText(status.text) };
    case "backlog": {
      const upload = texts.pending(status.upload);
      const inbox = texts.waitingInbox(status.inbox);
      if (status.upload > 0 && status.inbox > 0) return { ok: true, text: texts.both(upload, inbox) };
      return { ok: true, text: status.upload > 0 ? upload : inbox };
    }
    case "on":
      return { ok: true, text: texts.neverSynced };
    case "synced":
      return { ok: true, text: texts.synced(syncWhenText(status.at, now)) };
  }
}
