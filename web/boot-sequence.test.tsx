// @vitest-environment jsdom
import { act } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { setLanguage } from "./locale";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

function host(lang: string) {
  return {
    invoke: async (cmd: string) => (cmd === "ui_lang" ? lang : { region: "US", uses24HourClock: false }),
    browserLanguages: () => [],
    warn: () => {},
  };
}

beforeEach(() => {
  document.head.innerHTML = "";
  document.documentElement.lang = "zh-CN";
  document.body.innerHTML = '<div id="root"></div>';
  vi.resetModules();
});

afterEach(() => {
  vi.doUnmock("./App");
  setLanguage("zh");
});

describe("boot", () => {
  it("installs the palettes, sets the document language and mounts the root view", async () => {
    const { boot } = await import("./boot-sequence");
    let root: Awaited<ReturnType<typeof boot>> | undefined;
    await act(async () => {
      root = await boot(document, host("en"));
    });
    expect(document.head.querySelector("style")?.textContent).toContain("--accent-ink");
    expect(document.documentElement.lang).toBe("en");
    const app = document.querySelector<HTMLElement>("#root > .app");
    expect(app?.dataset.layout).toMatch(/^(three|drawer)$/);
    expect(app?.dataset.scheme).toMatch(/^(light|dark)$/);
    act(() => root?.unmount());
  });

  it("loads the application module only once the language is set", async () => {
    let languageAtLoad: string | null = null;
    vi.doMock("./App", async () => {
      // The locale module as the freshly loaded boot sees it (modules were reset).
      const locale = await import("./locale");
      languageAtLoad = locale.currentUiLanguage();
      return { App: () => null };
    });
    const { boot } = await import("./boot-sequence");
    await act(async () => {
      await boot(document, host("en"));
    });
    expect(languageAtLoad).toBe("en");
  });

  it("holds the glass's blur back until the root view's first frames are drawn", async () => {
    const { boot, bootingAttribute } = await import("./boot-sequence");
    const booting = () => document.documentElement.hasAttribute(bootingAttribute);
    let root: Awaited<ReturnType<typeof boot>> | undefined;
    await act(async () => {
      const started = boot(document, host("en"));
      expect(booting()).toBe(true);
      root = await started;
    });
    expect(document.querySelector("#root > .app")).not.toBeNull();
    await vi.waitFor(() => expect(booting()).toBe(false), { timeout: 2000 });
    act(() => root?.unmount());
  });

  it("starts decoding the wall's picture while the host has yet to answer", async () => {
    const decoded: string[] = [];
    const decode = vi.fn(function (this: HTMLImageElement) {
      decoded.push(this.src);
      return Promise.resolve();
    });
    Object.defineProperty(HTMLImageElement.prototype, "decode", { value: decode, configurable: true });
    let answer: (value: string) => void = () => {};
    const waiting = new Promise<string>((resolve) => (answer = resolve));
    const { boot } = await import("./boot-sequence");
    const { computeScene } = await import("./ui/scene/scene");
    try {
      let root: Awaited<ReturnType<typeof boot>> | undefined;
      await act(async () => {
        const booting = boot(document, { ...host("en"), invoke: async (cmd) => (cmd === "ui_lang" ? waiting : host("en").invoke(cmd)) });
        await Promise.resolve();
        expect(decoded).toHaveLength(1);
        expect(decoded[0]).toContain(computeScene(Date.now(), "light").url);
        answer("en");
        root = await booting;
      });
      act(() => root?.unmount());
    } finally {
      delete (HTMLImageElement.prototype as { decode?: unknown }).decode;
    }
  });

  it.each([
    ["zh", "缺少 #root 挂载点", "zh-Hans"],
    ["en", "Missing #root mount point", "en"],
  ])("without a root element fails in %s", async (lang, message, tag) => {
    document.body.innerHTML = "";
    const { boot } = await import("./boot-sequence");
    await expect(boot(document, host(lang))).rejects.toThrow(message);
    expect(document.documentElement.lang).toBe(tag);
  });
});
