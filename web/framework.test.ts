import { afterEach, describe, expect, it, vi } from "vitest";
import { installFakeHost } from "./fake-host";
import { appVersion, invoke, listen, messageDialog, setTransport, type MireloTransport } from "./framework";
import { setLanguage } from "./locale";

afterEach(() => {
  setTransport(null);
  delete (globalThis as { __MIRELO__?: unknown }).__MIRELO__;
  setLanguage("zh");
});

describe("invoke", () => {
  it("uses the injected host object when no transport is set", async () => {
    const injected: MireloTransport = {
      invoke: vi.fn(async () => "zh"),
      listen: vi.fn(() => 1),
      unlisten: vi.fn(),
    };
    (globalThis as { __MIRELO__?: unknown }).__MIRELO__ = Object.freeze(injected);
    await expect(invoke("ui_lang")).resolves.toBe("zh");
    expect(injected.invoke).toHaveBeenCalledWith("ui_lang", {});
  });

  it("rejects with the host's error text itself", async () => {
    const host = installFakeHost();
    await expect(invoke("nope", { a: 1 })).rejects.toBe("command nope not found");
    expect(host.calls).toEqual([{ cmd: "nope", args: { a: 1 } }]);
  });

  it("rejects with a text in the UI language when there is no host", async () => {
    await expect(invoke("ui_lang")).rejects.toBe("原生接口不可用");
    setLanguage("en");
    await expect(invoke("ui_lang")).rejects.toBe("The native interface isn’t available");
    (globalThis as { __MIRELO__?: unknown }).__MIRELO__ = { invoke: "not a function" };
    await expect(invoke("ui_lang")).rejects.toBe("The native interface isn’t available");
  });

  it("turns a transport that throws into a rejection", async () => {
    setTransport({
      invoke: () => {
        throw "postMessage failed";
      },
      listen: () => 0,
      unlisten: () => {},
    });
    await expect(invoke("ui_lang")).rejects.toBe("postMessage failed");
  });
});

describe("listen", () => {
  it("delivers payloads until the returned function removes the handler, once", () => {
    const host = installFakeHost();
    const unlistenSpy = vi.spyOn(host, "unlisten");
    const handler = vi.fn();
    const stop = listen("menu", handler);
    host.emit("menu", "settings");
    host.emit("sync-remote", null);
    stop();
    stop();
    host.emit("menu", "new");
    expect(handler).toHaveBeenCalledExactlyOnceWith("settings");
    expect(unlistenSpy).toHaveBeenCalledTimes(1);
    expect(host.listenerCount("menu")).toBe(0);
  });

  it("is inert without a host", () => {
    const stop = listen("notif-action", () => {});
    expect(() => stop()).not.toThrow();
  });
});

describe("framework plug-ins", () => {
  it("sends the message dialog with every argument and answers true only for OK", async () => {
    const host = installFakeHost();
    host.answer("plugin:dialog|message", true);
    await expect(
      messageDialog("删除这条提醒？", { title: "删除", kind: "warning", okLabel: "删除", cancelLabel: "取消" }),
    ).resolves.toBe(true);
    host.answer("plugin:dialog|message", "true");
    await expect(messageDialog("无法导入")).resolves.toBe(false);
    expect(host.calls.map((c) => c.args)).toEqual([
      { message: "删除这条提醒？", title: "删除", kind: "warning", buttons: "okCancel", okLabel: "删除", cancelLabel: "取消" },
      { message: "无法导入", title: null, kind: "info", buttons: "ok", okLabel: null, cancelLabel: null },
    ]);
  });

  it("reads the app version as a text", async () => {
    const host = installFakeHost();
    host.answer("plugin:app|version", "1.1.7");
    await expect(appVersion()).resolves.toBe("1.1.7");
    host.answer("plugin:app|version", 117);
    await expect(appVersion()).resolves.toBe("");
    expect(host.calls[0]).toEqual({ cmd: "plugin:app|version", args: {} });
  });
});
