import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installFakeHost, type FakeHost } from "../fake-host";
import { setLanguage } from "../locale";
import { freeBytesOf, icloudErrorText, icloudList, icloudRead, icloudWrite, normalizeBranch, readICloudEntry } from "./icloud";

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

describe("backup folder entry reader", () => {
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
    expect(icloudErrorText({ ok: false, error: "" })).toBe("云盘文件夹返回了无法识别的结果");
  });

  it.each([
    ["not an object", "nope", { ok: false, error: "云盘文件夹返回了无法识别的结果", freeBytes: null }],
    ["not ok", { ok: false, branch: "none", error: "未登录 iCloud，无法备份", freeBytes: 50 }, { ok: false, error: "未登录 iCloud，无法备份", freeBytes: 50 }],
    ["ok without entries", { ok: true, branch: "direct", freeBytes: -1 }, { ok: false, error: "云盘文件夹返回了无法识别的结果", freeBytes: null }],
    ["ok as a text", { ok: "true", entries: [] }, { ok: false, error: "云盘文件夹返回了无法识别的结果", freeBytes: null }],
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
    await expect(icloudRead("a.json")).rejects.toThrow("云盘文件夹返回了无法识别的结果");
    host.answer("icloud_read", { ok: false, error: "备份文件不存在：a.json" });
    await expect(icloudRead("a.json")).rejects.toThrow("备份文件不存在：a.json");
    host.answer("icloud_read", []);
    await expect(icloudRead("a.json")).rejects.toThrow("云盘文件夹返回了无法识别的结果");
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
    await expect(icloudWrite("a.json", "{}")).rejects.toThrow("云盘文件夹返回了无法识别的结果");
    host.answer("icloud_write", null);
    await expect(icloudWrite("a.json", "{}")).rejects.toThrow("云盘文件夹返回了无法识别的结果");
  });
});
