import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installFakeHost, type FakeHost } from "../fake-host";
import { setLanguage } from "../locale";
import { KeptText, PieceText } from "../core/piece-text";
import { dataPath, storeRead, storeSaveAside, storeWrite, storeWriteDocument } from "./store";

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
    // The file's text comes back through the bulk lane, as the text it is.
    expect(host.calls[0]).toStrictEqual({ cmd: "store_read", args: {}, bulk: null });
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
    // The document goes as the bulk lane's body, not inside a JSON message.
    expect(host.calls).toStrictEqual([{ cmd: "store_write", args: { content: "{}" }, bulk: "content" }]);
  });

  it("sends a document built from pieces as its UTF-8 bytes", async () => {
    host.answer("store_write", null);
    await storeWriteDocument(new PieceText(['{"t":', new KeptText('"写周报 🎉"'), "}"]));
    const [call] = host.calls;
    expect(call?.bulk).toBe("content");
    const { content } = call?.args as { content: unknown };
    expect(content).toBeInstanceOf(Uint8Array);
    expect(new TextDecoder("utf-8", { fatal: true }).decode(content as Uint8Array)).toBe('{"t":"写周报 🎉"}');
  });
});
