import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installFakeHost, type FakeHost } from "../fake-host";
import { setLanguage } from "../locale";
import { inboxPageSize, isSyncKind, readSyncItem, syncAckInbox, syncEnqueue, syncPeekInbox, syncStart, syncStatus } from "./sync";
import type { MireloSyncItem } from "./types";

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

describe("sync item reader", () => {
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
    // The list crosses as its JSON text, the body of the bulk lane.
    for (const cmd of ["sync_enqueue", "sync_ack_inbox"]) {
      expect(host.calls.filter((c) => c.cmd === cmd)[0]).toStrictEqual({
        cmd,
        args: { items: JSON.stringify(items) },
        bulk: "items",
      });
    }
  });

  it("syncAckInbox with nothing to acknowledge sends nothing", async () => {
    await expect(syncAckInbox([])).resolves.toBeUndefined();
    expect(host.calls).toEqual([]);
  });

  it("syncPeekInbox keeps the readable items and logs the others as errors", async () => {
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    const bad = { ...item, kind: "kv" };
    // JSON.parse reads 1e400 as Infinity: such a clock could never be written back.
    const overflowing = { ...item, updatedAt: Infinity };
    host.answer("sync_peek_inbox", [item, bad, overflowing, { ...item, recordName: "task:t2" }]);
    await expect(syncPeekInbox()).resolves.toEqual([item, { ...item, recordName: "task:t2" }]);
    expect(error.mock.calls).toEqual([
      ["[sync] 收件箱里有无法识别的条目", bad],
      ["[sync] 收件箱里有无法识别的条目", overflowing],
    ]);
    host.answer("sync_peek_inbox", { items: [item] });
    await expect(syncPeekInbox()).resolves.toEqual([]);
  });

  describe("syncPeekInbox reads a large inbox page by page", () => {
    const inbox = (n: number): MireloSyncItem[] => Array.from({ length: n }, (_, i) => ({ ...item, kind: "task" as const, recordName: `task:t${i}` }));
    // Serves the host's pages from `held`; the page at `unreadableFrom` on answers no list.
    function serve(held: MireloSyncItem[], unreadableFrom = Infinity): Array<{ offset: number; limit: number }> {
      const asked: Array<{ offset: number; limit: number }> = [];
      host.invoke = (cmd, args) => {
        expect(cmd).toBe("sync_peek_inbox");
        const { offset, limit } = args as { offset: number; limit: number };
        asked.push({ offset, limit });
        return Promise.resolve(offset >= unreadableFrom ? null : held.slice(offset, offset + limit));
      };
      return asked;
    }

    it.each([
      ["smaller than a page", 3, Infinity, 3, [0]],
      ["two pages and a part", 2 * inboxPageSize + 3, Infinity, 2 * inboxPageSize + 3, [0, inboxPageSize, 2 * inboxPageSize]],
      ["exactly one page, then an empty one", inboxPageSize, Infinity, inboxPageSize, [0, inboxPageSize]],
      ["a later page unreadable: the pages before it", 2 * inboxPageSize + 3, inboxPageSize, inboxPageSize, [0, inboxPageSize]],
      ["empty", 0, Infinity, 0, [0]],
    ])("%s", async (_name, size, unreadableFrom, expected, offsets) => {
      const held = inbox(size);
      const asked = serve(held, unreadableFrom);
      const items = await syncPeekInbox();
      expect(items).toEqual(held.slice(0, expected));
      expect(asked).toEqual(offsets.map((offset) => ({ offset, limit: inboxPageSize })));
    });

    it("an unreadable item in a full page does not end the reading", async () => {
      vi.spyOn(console, "error").mockImplementation(() => {});
      const held: unknown[] = inbox(inboxPageSize + 1);
      held[1] = { ...item, kind: "kv" };
      serve(held as MireloSyncItem[]);
      const items = await syncPeekInbox();
      expect(items).toHaveLength(inboxPageSize);
      expect(items.at(-1)).toEqual(held[inboxPageSize]);
    });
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
      fullUploadNeeded: 1699,
      account: "mode",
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
      fullUploadNeeded: 1699,
      account: "mode",
    });
    // An account state this page does not know reads as none.
    for (const account of ["Mode", "refused", 3, ""]) {
      host.answer("sync_status", { supported: true, reason: "", started: true, signedIn: false, pending: 0, account });
      expect((await syncStatus()).account).toBeNull();
    }
    // A mark that is not a whole number could never match the engine's: no full upload.
    for (const mark of [1.5, "1699", 2 ** 60, null]) {
      host.answer("sync_status", { supported: true, reason: "", started: true, signedIn: true, pending: 0, fullUploadNeeded: mark });
      expect((await syncStatus()).fullUploadNeeded).toBeNull();
    }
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
      fullUploadNeeded: null,
      account: null,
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
      fullUploadNeeded: null,
      account: null,
    });
  });
});
