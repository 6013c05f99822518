// @vitest-environment jsdom
import { act } from "react";
import { createRoot } from "react-dom/client";
import { afterEach, describe, expect, it, vi } from "vitest";
import { setLanguage } from "../../locale";
import type { SyncStatusReport } from "../../native/types";
import type { SyncStatusSource } from "./status-poll";
import { useSyncStatus } from "./use-sync-status";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

afterEach(() => {
  setLanguage("zh");
  vi.useRealTimers();
});

const report: SyncStatusReport = { supported: true, reason: "", started: true, signedIn: true, lastSyncAt: null, lastError: null, pending: 2, inbox: 0, fullUploadNeeded: null };

function Line({ source, ms }: { source: SyncStatusSource; ms: number }) {
  const line = useSyncStatus(ms, source);
  return <span className={line.ok ? "status-ok" : "status-warn"}>{line.text}</span>;
}

describe("useSyncStatus", () => {
  it("shows the line from the engine's report, polls while shown, refreshes on focus and stops when gone", async () => {
    vi.useFakeTimers();
    const source = {
      syncStatus: vi.fn(async () => report),
      getLastSyncError: () => null,
      webOutboxLength: () => 1,
      noteStatusReport: vi.fn(),
    } satisfies SyncStatusSource;
    const host = document.createElement("div");
    const root = createRoot(host);
    await act(async () => root.render(<Line source={source} ms={30_000} />));
    expect(host.textContent).toBe("等待上传 3 条");
    expect(host.firstElementChild!.className).toBe("status-ok");
    await act(async () => void (await vi.advanceTimersByTimeAsync(30_000)));
    expect(source.syncStatus).toHaveBeenCalledTimes(2);
    await act(async () => void window.dispatchEvent(new Event("focus")));
    expect(source.syncStatus).toHaveBeenCalledTimes(3);
    await act(async () => root.unmount());
    window.dispatchEvent(new Event("focus"));
    await vi.advanceTimersByTimeAsync(90_000);
    expect(source.syncStatus).toHaveBeenCalledTimes(3);
  });
});
