import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installFakeHost, type FakeHost } from "./fake-host";
import { setLanguage } from "./locale";
import {
  dataPath,
  freeBytesOf,
  icloudErrorText,
  icloudList,
  icloudRead,
  icloudWrite,
  isPlainObject,
  isSyncKind,
  isTextList,
  nativeErrorOr,
  nativeNotifier,
  nativeTexts,
  normalizeBranch,
  notifDrainActions,
  notifStatus,
  openMaps,
  openNotificationSettings,
  pickBackupFile,
  readICloudEntry,
  readNotifAction,
  readSyncItem,
  requestNotifPermission,
  soundPreview,
  storeRead,
  storeSaveAside,
  storeWrite,
  syncAckInbox,
  syncEnqueue,
  syncPeekInbox,
  syncStart,
  syncStatus,
  trayUpdate,
} from "./native";

let host: FakeHost;

beforeEach(() => {
  setLanguage("zh");
  host = installFakeHost();
});

afterEach(() => {
  host.uninstall();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

const item = { recordName: "task:t1", kind: "task", payload: "{}", updatedAt: 5, updatedBy: "dev" };

describe("shape tests", () => {
  it.each([
    [[], true],
    [["a", ""], true],
    [["a", 1], false],
    ["a", false],
    [null, false],
    [{ 0: "a", length: 1 }, false],
  ])("isTextList(%j) is %j", (value, expected) => {
    expect(isTextList(value)).toBe(expected);
  });

  it.each([
    [{}, true],
    [{ a: 1 }, true],
    [null, false],
    [[], false],
    ["{}", false],
    [3, false],
  ])("isPlainObject(%j) is %j", (value, expected) => {
    expect(isPlainObject(value)).toBe(expected);
  });

  it.each([
    [{ error: "磁盘已满" }, "磁盘已满"],
    [{ error: "" }, "fallback"],
    [{ error: 3 }, "fallback"],
    [{}, "fallback"],
    ["磁盘已满", "fallback"],
    [null, "fallback"],
  ])("nativeErrorOr(%j) is %j", (answer, expected) => {
    expect(nativeErrorOr(answer, "fallback")).toBe(expected);
  });
});

describe("element readers", () => {
  it.each([
    [{ action: "complete", occId: "o1", notifId: "mrl.o1.5.0" }, { action: "complete", occId: "o1" }],
    [{ action: "snooze15", occId: "" }, { action: "snooze15", occId: "" }],
    [{ action: "open", occId: "day-digest" }, { action: "open", occId: "day-digest" }],
    [{ action: "dismiss", occId: "o1" }, { action: "dismiss", occId: "o1" }],
    [{ action: "snooze30", occId: "o1" }, null],
    [{ action: "complete", occId: 7 }, null],
    [{ action: "complete" }, null],
    [[{ action: "complete", occId: "o1" }], null],
    ["complete", null],
  ])("readNotifAction(%j)", (value, expected) => {
    expect(readNotifAction(value)).toEqual(expected);
  });

  it.each([
    [
      { rawName: "a.json", modifiedAt: 1.5, size: 10, downloaded: true, extra: 1 },
      { rawName: "a.json", modifiedAt: 1.5, size: 10, downloaded: true },
    ],
    [{ rawName: ".a.json.icloud", modifiedAt: 0, size: "10", downloaded: "yes" }, { rawName: ".a.json.icloud", modifiedAt: 0, size: 0, downloaded: false }],
    [{ rawName: "a.json" }, null],
    [{ rawName: 1, modifiedAt: 1 }, null],
    [null, null],
  ])("readICloudEntry(%j)", (value, expected) => {
    expect(readICloudEntry(value)).toEqual(expected);
  });

  it.each([
    ["a complete item", item, item],
    ["extra keys dropped", { ...item, extra: true }, item],
    ["unknown kind", { ...item, kind: "list" }, null],
    ["payload as object", { ...item, payload: {} }, null],
    ["updatedAt as text", { ...item, updatedAt: "5" }, null],
    ["missing updatedBy", { ...item, updatedBy: undefined }, null],
    ["recordName null", { ...item, recordName: null }, null],
    ["not an object", "task:t1", null],
  ])("readSyncItem: %s", (_name, value, expected) => {
    const read = readSyncItem(value);
    expect(read).toEqual(expected);
    if (read !== null) expect(Object.keys(read)).toEqual(["recordName", "kind", "payload", "updatedAt", "updatedBy"]);
  });

  it("knows the three sync kinds", () => {
    expect(["task", "occurrence", "tombstone", "Task", "kv", null].map(isSyncKind)).toEqual([true, true, true, false, false, false]);
  });
});

describe("data file wrappers", () => {
  it("storeRead passes null and texts on, and refuses anything else in the UI language", async () => {
    host.answer("store_read", null);
    await expect(storeRead()).resolves.toBeNull();
    host.answer("store_read", '{"schemaVersion":2}');
    await expect(storeRead()).resolves.toBe('{"schemaVersion":2}');
    host.answer("store_read", 3);
    await expect(storeRead()).rejects.toThrow("store_read 返回值不是字符串");
    setLanguage("en");
    await expect(storeRead()).rejects.toThrow("store_read didn’t return a string");
  });

  it("pickBackupFile treats null as cancelled and refuses a non-text", async () => {
    host.answer("pick_backup_file", null);
    await expect(pickBackupFile()).resolves.toBeNull();
    host.answer("pick_backup_file", { text: "x" });
    await expect(pickBackupFile()).rejects.toThrow("pick_backup_file 返回值不是字符串");
  });

  it("storeSaveAside and dataPath fall back to null and the empty text", async () => {
    host.answer("store_save_aside", "/data/aside.json");
    await expect(storeSaveAside("import")).resolves.toBe("/data/aside.json");
    host.answer("store_save_aside", 1);
    await expect(storeSaveAside("import")).resolves.toBeNull();
    host.answer("data_path", null);
    await expect(dataPath()).resolves.toBe("");
    expect(host.calls[0]).toEqual({ cmd: "store_save_aside", args: { tag: "import" } });
  });

  it("passes a native rejection on unchanged, as the text itself", async () => {
    host.reject("store_write", "写数据文件失败：No space left on device");
    await expect(storeWrite("{}")).rejects.toBe("写数据文件失败：No space left on device");
    expect(host.calls).toEqual([{ cmd: "store_write", args: { content: "{}" } }]);
  });
});

describe("notification wrappers", () => {
  it("notifStatus keeps only the six statuses and strict flags", async () => {
    host.answer("notif_status", { bundled: true, status: "ephemeral", alert: 1, sound: true, timeSensitive: "true" });
    await expect(notifStatus()).resolves.toEqual({ bundled: true, status: "unknown", alert: false, sound: true, timeSensitive: false });
    host.answer("notif_status", { bundled: false, status: "unavailable" });
    await expect(notifStatus()).resolves.toEqual({ bundled: false, status: "unavailable", alert: false, sound: false, timeSensitive: false });
    host.answer("notif_status", null);
    await expect(notifStatus()).resolves.toEqual({ bundled: false, status: "unknown", alert: false, sound: false, timeSensitive: false });
  });

  it("requestNotifPermission reads granted strictly and reports an unreadable answer", async () => {
    host.answer("notif_request", { granted: true, error: 0 });
    await expect(requestNotifPermission()).resolves.toEqual({ granted: true, error: "" });
    host.answer("notif_request", { granted: "yes", error: "Notifications need the packaged .app" });
    await expect(requestNotifPermission()).resolves.toEqual({ granted: false, error: "Notifications need the packaged .app" });
    host.answer("notif_request", null);
    setLanguage("en");
    await expect(requestNotifPermission()).resolves.toEqual({ granted: false, error: "Couldn’t parse the system’s response" });
  });

  it("notifDrainActions keeps the readable actions in order", async () => {
    host.answer("notif_drain_actions", [
      { action: "complete", occId: "a", notifId: "n1" },
      { action: "bogus", occId: "b", notifId: "n2" },
      7,
      { action: "snooze15", occId: "c", notifId: "n3" },
    ]);
    await expect(notifDrainActions()).resolves.toEqual([
      { action: "complete", occId: "a" },
      { action: "snooze15", occId: "c" },
    ]);
    host.answer("notif_drain_actions", { action: "complete", occId: "a" });
    await expect(notifDrainActions()).resolves.toEqual([]);
  });

  it("the notifier's schedule passes warnings on and turns a bad answer into one warning", async () => {
    const list = [{ id: "mrl.o1.5.0", occId: "o1", title: "t", body: "b", fireAt: 5, timeSensitive: true, sound: null, actions: true }];
    host.answer("notif_schedule", ["无法安排：o1"]);
    await expect(nativeNotifier.schedule(list)).resolves.toEqual(["无法安排：o1"]);
    expect(host.calls[0]).toEqual({ cmd: "notif_schedule", args: { list } });
    for (const bad of [null, ["ok", 1], "warning"]) {
      host.answer("notif_schedule", bad);
      await expect(nativeNotifier.schedule(list)).resolves.toEqual(["notif_schedule 返回值无法解析"]);
    }
    setLanguage("en");
    await expect(nativeNotifier.schedule([])).resolves.toEqual(["Couldn’t parse the result of notif_schedule"]);
  });

  it("the notifier's pending answers a text list or fails", async () => {
    host.answer("notif_pending", ["mrl.o1.5.0", "other"]);
    await expect(nativeNotifier.pending()).resolves.toEqual(["mrl.o1.5.0", "other"]);
    host.answer("notif_pending", null);
    await expect(nativeNotifier.pending()).rejects.toThrow("notif_pending 返回值无法解析");
  });

  it("sends each command with its argument keys", async () => {
    for (const cmd of ["notif_cancel", "notif_cancel_occ", "open_notification_settings", "open_maps", "tray_update", "sound_preview"]) {
      host.answer(cmd, null);
    }
    await nativeNotifier.cancel(["mrl.a.1.0"]);
    await nativeNotifier.cancelOcc(["a"]);
    await openNotificationSettings();
    await openMaps("西湖 断桥");
    await trayUpdate(2, ["09:00 开会", "全天 交房租"]);
    await soundPreview(null);
    await soundPreview("bell");
    expect(host.calls).toEqual([
      { cmd: "notif_cancel", args: { ids: ["mrl.a.1.0"] } },
      { cmd: "notif_cancel_occ", args: { occIds: ["a"] } },
      { cmd: "open_notification_settings", args: {} },
      { cmd: "open_maps", args: { query: "西湖 断桥" } },
      { cmd: "tray_update", args: { payload: { count: 2, items: ["09:00 开会", "全天 交房租"] } } },
      { cmd: "sound_preview", args: { name: "" } },
      { cmd: "sound_preview", args: { name: "bell" } },
    ]);
  });

  it("soundPreview is true only for the answer true", async () => {
    for (const [answer, expected] of [[true, true], [1, false], ["true", false], [null, false]] as const) {
      host.answer("sound_preview", answer);
      await expect(soundPreview("bell")).resolves.toBe(expected);
    }
  });
});

describe("iCloud Drive wrappers", () => {
  it.each([
    [{ freeBytes: 1024 }, 1024],
    [{ freeBytes: 0 }, 0],
    [{ freeBytes: -1 }, null],
    [{ freeBytes: "1024" }, null],
    [{}, null],
    [null, null],
  ])("freeBytesOf(%j) is %j", (answer, expected) => {
    expect(freeBytesOf(answer)).toBe(expected);
  });

  it.each([
    ["container", "container"],
    ["direct", "direct"],
    ["Direct", "none"],
    [null, "none"],
  ])("normalizeBranch(%j) is %j", (value, expected) => {
    expect(normalizeBranch(value)).toBe(expected);
  });

  it("icloudErrorText prefers the answer's own error", () => {
    expect(icloudErrorText({ ok: false, error: "iCloud 云盘不可用" })).toBe("iCloud 云盘不可用");
    expect(icloudErrorText({ ok: false, error: "" })).toBe("iCloud 返回了无法识别的结果");
  });

  it.each([
    ["not an object", "nope", { ok: false, error: "iCloud 返回了无法识别的结果", freeBytes: null }],
    ["not ok", { ok: false, branch: "none", error: "未登录 iCloud，无法备份", freeBytes: 50 }, { ok: false, error: "未登录 iCloud，无法备份", freeBytes: 50 }],
    ["ok without entries", { ok: true, branch: "direct", freeBytes: -1 }, { ok: false, error: "iCloud 返回了无法识别的结果", freeBytes: null }],
    ["ok as a text", { ok: "true", entries: [] }, { ok: false, error: "iCloud 返回了无法识别的结果", freeBytes: null }],
    [
      "ok with entries",
      {
        ok: true,
        branch: "container",
        freeBytes: 9,
        entries: [{ rawName: "a.json", modifiedAt: 1, size: 2, downloaded: true }, { rawName: "bad" }],
      },
      { ok: true, branch: "container", entries: [{ rawName: "a.json", modifiedAt: 1, size: 2, downloaded: true }], freeBytes: 9 },
    ],
    ["unknown branch", { ok: true, branch: "cloud", entries: [] }, { ok: true, branch: "none", entries: [], freeBytes: null }],
  ])("icloudList: %s", async (_name, answer, expected) => {
    host.answer("icloud_list", answer);
    await expect(icloudList()).resolves.toEqual(expected);
  });

  it("icloudRead answers the text or throws the answer's error", async () => {
    host.answer("icloud_read", { ok: true, text: "{}" });
    await expect(icloudRead("mac-latest.json")).resolves.toBe("{}");
    expect(host.calls[0]?.args).toEqual({ name: "mac-latest.json" });
    host.answer("icloud_read", { ok: true, text: 5 });
    await expect(icloudRead("a.json")).rejects.toThrow("iCloud 返回了无法识别的结果");
    host.answer("icloud_read", { ok: false, error: "备份文件不存在：a.json" });
    await expect(icloudRead("a.json")).rejects.toThrow("备份文件不存在：a.json");
    host.answer("icloud_read", []);
    await expect(icloudRead("a.json")).rejects.toThrow("iCloud 返回了无法识别的结果");
  });

  it("icloudWrite answers the modification time, or now when it is missing", async () => {
    vi.useFakeTimers();
    vi.setSystemTime(1_700_000_000_000);
    host.answer("icloud_write", { ok: true, branch: "direct" });
    await expect(icloudWrite("mac-latest.json", "{}")).resolves.toBe(1_700_000_000_000);
    expect(host.calls[0]?.args).toEqual({ name: "mac-latest.json", text: "{}" });
    host.answer("icloud_write", { ok: true, modifiedAt: 1234.5 });
    await expect(icloudWrite("a.json", "{}")).resolves.toBe(1234.5);
    host.answer("icloud_write", { ok: false });
    await expect(icloudWrite("a.json", "{}")).rejects.toThrow("iCloud 返回了无法识别的结果");
    host.answer("icloud_write", null);
    await expect(icloudWrite("a.json", "{}")).rejects.toThrow("iCloud 返回了无法识别的结果");
  });
});

describe("sync wrappers", () => {
  it.each([
    ["ok", { ok: true, supported: true, signedIn: true }, { supported: true, signedIn: true, error: null }],
    ["not ok with error", { ok: false, supported: true, signedIn: false, error: "未登录" }, { supported: true, signedIn: false, error: "未登录" }],
    ["not ok without error", { ok: false, supported: 1 }, { supported: false, signedIn: false, error: "同步启动失败" }],
    ["not an object", [true], { supported: false, signedIn: false, error: "同步返回了无法识别的结果" }],
    ["unparsable native text", { ok: false, error: "原生返回无法解析：{" }, { supported: false, signedIn: false, error: "原生返回无法解析：{" }],
  ])("syncStart: %s", async (_name, answer, expected) => {
    host.answer("sync_start", answer);
    await expect(syncStart("dev-1")).resolves.toEqual(expected);
    expect(host.calls[0]?.args).toEqual({ deviceId: "dev-1" });
  });

  it("syncEnqueue and syncAckInbox succeed only on ok true", async () => {
    const items = [item as never];
    for (const [cmd, call, failed] of [
      ["sync_enqueue", () => syncEnqueue(items), "交给同步引擎失败"],
      ["sync_ack_inbox", () => syncAckInbox(items), "确认收件箱失败"],
    ] as const) {
      host.answer(cmd, { ok: true });
      await expect(call()).resolves.toBeUndefined();
      host.answer(cmd, { ok: false });
      await expect(call()).rejects.toThrow(failed);
      host.answer(cmd, { ok: false, error: "同步条目含非法字符" });
      await expect(call()).rejects.toThrow("同步条目含非法字符");
      host.answer(cmd, "ok");
      await expect(call()).rejects.toThrow("同步返回了无法识别的结果");
    }
    expect(host.calls.filter((c) => c.cmd === "sync_ack_inbox")[0]?.args).toEqual({ items });
  });

  it("syncAckInbox with nothing to acknowledge sends nothing", async () => {
    await expect(syncAckInbox([])).resolves.toBeUndefined();
    expect(host.calls).toEqual([]);
  });

  it("syncPeekInbox keeps the readable items and logs the others", async () => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    const bad = { ...item, kind: "kv" };
    host.answer("sync_peek_inbox", [item, bad, { ...item, recordName: "task:t2" }]);
    await expect(syncPeekInbox()).resolves.toEqual([item, { ...item, recordName: "task:t2" }]);
    expect(warn).toHaveBeenCalledExactlyOnceWith("[sync] 收件箱里有无法识别的条目", bad);
    host.answer("sync_peek_inbox", { items: [item] });
    await expect(syncPeekInbox()).resolves.toEqual([]);
  });

  it("syncStatus reads every field with its default", async () => {
    host.answer("sync_status", {
      supported: true,
      reason: "",
      started: true,
      signedIn: true,
      lastSyncAt: 1700,
      lastError: "网络断开",
      pending: 2,
      inbox: 1,
    });
    await expect(syncStatus()).resolves.toEqual({
      supported: true,
      reason: "",
      started: true,
      signedIn: true,
      lastSyncAt: 1700,
      lastError: "网络断开",
      pending: 2,
      inbox: 1,
    });
    host.answer("sync_status", { supported: false, reason: "unsupported", started: false, signedIn: false, pending: 0, lastError: "" });
    await expect(syncStatus()).resolves.toEqual({
      supported: false,
      reason: "unsupported",
      started: false,
      signedIn: false,
      lastSyncAt: null,
      lastError: null,
      pending: 0,
      inbox: 0,
    });
    host.answer("sync_status", null);
    setLanguage("en");
    await expect(syncStatus()).resolves.toEqual({
      supported: false,
      reason: "Sync isn’t responding",
      started: false,
      signedIn: false,
      lastSyncAt: null,
      lastError: null,
      pending: 0,
      inbox: 0,
    });
  });
});

describe("nativeTexts", () => {
  it("has the same keys in both columns and uses the typographic apostrophe in English", () => {
    setLanguage("zh");
    const zh = nativeTexts();
    setLanguage("en");
    const en = nativeTexts();
    expect(Object.keys(en)).toEqual(Object.keys(zh));
    expect(en.notString("x")).toBe("x didn\u2019t return a string");
    expect(zh.unparsable("x")).toBe("x 返回值无法解析");
    expect(Object.values(en).some((v) => typeof v === "string" && v.includes("'"))).toBe(false);
  });
});
