import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { setLanguage } from "../../locale";
import type { SyncStatusReport } from "../../native/types";
import { createSyncStatusPoller, sidebarStatusPollMs, statusPollMs, type SyncStatusSource } from "./status-poll";

const signedIn: SyncStatusReport = {
  supported: true,
  reason: "",
  started: true,
  signedIn: true,
  lastSyncAt: null,
  lastError: null,
  pending: 0,
  inbox: 0,
  fullUploadNeeded: null,
};

function setup(intervalMs: number, lastError: string | null = null) {
  let focus: (() => void) | null = null;
  let error = lastError;
  const source = {
    syncStatus: vi.fn(async () => signedIn),
    getLastSyncError: () => error,
    webOutboxLength: () => 0,
    // Stands in for the orchestrator's rule: a sign-in without error ends the start-time error.
    noteStatusReport: vi.fn((r: SyncStatusReport) => {
      if (r.signedIn && r.lastError === null) error = null;
    }),
  } satisfies SyncStatusSource;
  const onChange = vi.fn();
  const logError = vi.fn();
  const poller = createSyncStatusPoller(
    {
      source,
      clock: () => Date.now(),
      onFocus: (listener) => {
        focus = listener;
        return () => (focus = null);
      },
      setInterval: (h, ms) => setInterval(h, ms),
      clearInterval: (id) => clearInterval(id as ReturnType<typeof setInterval>),
      logError,
    },
    intervalMs,
    onChange,
  );
  return { poller, source, onChange, logError, focus: () => focus?.(), hasFocusListener: () => focus !== null };
}

beforeEach(() => {
  setLanguage("zh");
  vi.useFakeTimers();
});

afterEach(() => vi.useRealTimers());

describe("sync status poll", () => {
  it.each([
    ["settings card", statusPollMs],
    ["sidebar footer", sidebarStatusPollMs],
  ])("%s: once when shown, every interval, on focus, and never after it goes away", async (_name, ms) => {
    const s = setup(ms);
    s.poller.start();
    await vi.advanceTimersByTimeAsync(0);
    expect(s.source.syncStatus).toHaveBeenCalledTimes(1);
    await vi.advanceTimersByTimeAsync(ms - 1);
    expect(s.source.syncStatus).toHaveBeenCalledTimes(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(s.source.syncStatus).toHaveBeenCalledTimes(2);
    s.focus();
    await vi.advanceTimersByTimeAsync(0);
    expect(s.source.syncStatus).toHaveBeenCalledTimes(3);
    s.poller.stop();
    expect(s.hasFocusListener()).toBe(false);
    await vi.advanceTimersByTimeAsync(ms * 3);
    expect(s.source.syncStatus).toHaveBeenCalledTimes(3);
  });

  it("shows loading until the first answer, then the line", async () => {
    const s = setup(statusPollMs);
    expect(s.poller.line()).toEqual({ ok: false, text: "读取中…" });
    s.poller.start();
    await vi.advanceTimersByTimeAsync(0);
    expect(s.onChange).toHaveBeenCalledTimes(1);
    expect(s.poller.line()).toEqual({ ok: true, text: "已开启，还没同步过" });
  });

  it("a failed status read shows the read-failed text and the next poll tries again", async () => {
    const s = setup(statusPollMs);
    s.source.syncStatus.mockRejectedValueOnce("后台任务异常：boom");
    s.poller.start();
    await vi.advanceTimersByTimeAsync(0);
    expect(s.logError).toHaveBeenCalledWith("[sync status]", "后台任务异常：boom");
    expect(s.poller.line()).toEqual({ ok: false, text: "读取同步状态失败" });
    await vi.advanceTimersByTimeAsync(statusPollMs);
    expect(s.poller.line()).toEqual({ ok: true, text: "已开启，还没同步过" });
  });

  it("each report reaches the orchestrator before the line is read, so a sign-in clears a start-time error at once", async () => {
    const s = setup(statusPollMs, "没有登录同步服务器");
    expect(s.poller.line().text).toBe("读取中…");
    s.poller.start();
    await vi.advanceTimersByTimeAsync(0);
    expect(s.source.noteStatusReport).toHaveBeenCalledWith(signedIn);
    expect(s.poller.line()).toEqual({ ok: true, text: "已开启，还没同步过" });
  });

  it("an answer that arrives after the view went away changes nothing", async () => {
    const s = setup(statusPollMs);
    let answer: (r: SyncStatusReport) => void = () => {};
    s.source.syncStatus.mockImplementationOnce(() => new Promise((resolve) => (answer = resolve)));
    s.poller.start();
    s.poller.stop();
    answer(signedIn);
    await vi.advanceTimersByTimeAsync(0);
    expect(s.onChange).not.toHaveBeenCalled();
  });
});
