// @vitest-environment jsdom
import { act } from "react";
import { createRoot, type Root } from "react-dom/client";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { setLanguage } from "../../locale";
import type { SyncStatusReport } from "../../native/types";
import { iconTable } from "../icons";
import type { SyncStatusSource } from "./status-poll";
import { SyncCard } from "./SyncCard";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

const report = (over: Partial<SyncStatusReport>): SyncStatusReport => ({
  supported: true,
  reason: "",
  started: true,
  signedIn: true,
  lastSyncAt: null,
  lastError: null,
  pending: 0,
  inbox: 0,
  fullUploadNeeded: null,
  account: "ok",
  ...over,
});

let root: Root;
let host: HTMLDivElement;

beforeEach(() => {
  vi.useFakeTimers();
  host = document.createElement("div");
  root = createRoot(host);
});

afterEach(() => {
  act(() => root.unmount());
  setLanguage("zh");
  vi.useRealTimers();
});

function sourceOf(...answers: SyncStatusReport[]) {
  const syncStatus = vi.fn(async () => answers.shift() ?? report({}));
  return { syncStatus, getLastSyncError: () => null, webOutboxLength: () => 0, noteStatusReport: () => {} } satisfies SyncStatusSource;
}

const line = () => host.querySelector('[data-testid="sync-status"]')!;

describe("sync settings group", () => {
  it("one row: the icon, the label, the status line in its style, then what syncs; no switch", async () => {
    setLanguage("en");
    await act(async () => root.render(<SyncCard source={sourceOf(report({ pending: 2 }))} />));
    const group = host.querySelector('[data-group="sync"]')!;
    expect(group.querySelector(".group-title")!.textContent).toBe("Sync Across Devices");
    expect(group.querySelectorAll(".setting-row")).toHaveLength(1);
    const glyph = document.createElement("div");
    glyph.innerHTML = `<svg>${iconTable["laptop-outline"].markup}</svg>`;
    expect(group.querySelector(".setting-icon svg")!.innerHTML).toBe(glyph.firstElementChild!.innerHTML);
    expect(group.querySelector(".setting-label")!.textContent).toBe("Sync between your phone and this computer");
    expect(line().className).toContain("status-ok");
    expect(line().textContent).toBe("2 changes waiting to upload");
    expect(line().nextElementSibling!.className).toBe("block");
    expect(line().nextElementSibling!.textContent).toMatch(/^New, edited, done, snoozed, and deleted tasks sync through your sync server\./);
    expect(group.querySelector("[role=switch], button, input")).toBeNull();
  });

  it.each([
    ["no account file", report({ signedIn: false, account: "missing" }), "还没设置同步：添加 sync-account.json（见 README 的 Sync 一节）"],
    ["a refused account file", report({ signedIn: false, account: "mode" }), "同步已暂停：别人也能读写 sync-account.json（权限须为 0600）"],
  ])("%s: the line says so in the warning style", async (_name, r, text) => {
    await act(async () => root.render(<SyncCard source={sourceOf(r)} />));
    expect(line().className).toContain("status-warn");
    expect(line().textContent).toBe(text);
  });

  it("reads the status every 5 s while shown and follows it; nothing after the page goes", async () => {
    const source = sourceOf(report({ signedIn: false, account: "missing" }), report({ lastSyncAt: null }));
    await act(async () => root.render(<SyncCard source={source} />));
    expect(line().className).toContain("status-warn");
    await act(async () => void (await vi.advanceTimersByTimeAsync(4_999)));
    expect(source.syncStatus).toHaveBeenCalledTimes(1);
    await act(async () => void (await vi.advanceTimersByTimeAsync(1)));
    expect(source.syncStatus).toHaveBeenCalledTimes(2);
    expect(line().className).toContain("status-ok");
    expect(line().textContent).toBe("已开启，还没同步过");
    act(() => root.unmount());
    await vi.advanceTimersByTimeAsync(20_000);
    expect(source.syncStatus).toHaveBeenCalledTimes(2);
    root = createRoot(host);
  });
});
