import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { AppState, Occurrence } from "../core/model";
import { setLanguage } from "../locale";
import type { MireloSyncItem, SyncStartResult, SyncStatusReport } from "../native/types";
import { occ, task } from "../reminders/test-fixtures";
import { buildStoreDocument, sameStoreContent } from "../core/backup";
import { data, loadedStore, savedFile } from "../store/test-harness";
import { applyInbox } from "./merge";
import { mergeChunkSize, createSyncOrchestrator, type SyncNative } from "./orchestrator";
import { occurrenceItem, taskItem, toOccurrencePayload, toTaskPayload } from "./records";
import { freshSyncState } from "./state";

const signedIn: SyncStartResult = { supported: true, signedIn: true, error: null };

/** Never settles: a server that does not answer. */
const hang = <T>(): Promise<T> => new Promise<T>(() => {});

function fakeNative() {
  const log: string[] = [];
  const inbox: MireloSyncItem[] = [];
  let remote: (() => void) | null = null;
  // The engine's lasting need for a full upload, as its status report shows it.
  const engine = { fullUploadNeeded: null as number | null };
  const native = {
    syncStart: vi.fn(async (_deviceId: string) => {
      log.push("start");
      return signedIn;
    }),
    syncEnqueue: vi.fn(async (_items: MireloSyncItem[]) => void log.push("enqueue")),
    syncPeekInbox: vi.fn(async () => {
      log.push("peek");
      return [...inbox];
    }),
    syncAckInbox: vi.fn(async (items: MireloSyncItem[]) => {
      log.push("ack");
      const names = new Set(items.map((i) => i.recordName));
      inbox.splice(0, inbox.length, ...inbox.filter((i) => !names.has(i.recordName)));
    }),
    cancelOcc: vi.fn(async (_ids: string[]) => void log.push("cancel")),
    onRemoteChange: vi.fn((handler: () => void) => {
      remote = handler;
      return () => (remote = null);
    }),
    syncStatus: vi.fn(
      async (): Promise<SyncStatusReport> => ({
        supported: true,
        reason: "",
        started: true,
        signedIn: true,
        lastSyncAt: null,
        lastError: null,
        pending: 0,
        inbox: inbox.length,
        fullUploadNeeded: engine.fullUploadNeeded,
      }),
    ),
    syncFullUploadDone: vi.fn(async (mark: number) => {
      log.push(`done ${mark}`);
      if (engine.fullUploadNeeded === mark) engine.fullUploadNeeded = null;
    }),
  } satisfies SyncNative;
  return { native, log, inbox, engine, emitRemote: () => remote?.() };
}

async function setup(fileText: string | null = savedFile()) {
  const { h, store } = await loadedStore(fileText);
  const fake = fakeNative();
  const write = h.deps.storeWrite;
  h.deps.storeWrite = async (content) => {
    fake.log.push("write");
    await write(content);
  };
  const refreshReminders = vi.fn(() => store.refreshReminders());
  const logError = vi.fn();
  const sync = createSyncOrchestrator({
    native: fake.native,
    store: { ...store, refreshReminders },
    clock: () => h.time.t,
    logError,
  });
  store.connect({ schedulePush: sync.schedulePush, pullAndRefresh: sync.pullAndRefresh });
  return { h, store, sync, logError, refreshReminders, ...fake };
}

type Setup = Awaited<ReturnType<typeof setup>>;

const edit = (s: Setup, title: string) =>
  s.store.runAction(async (state) => ({
    state: { ...state, tasks: state.tasks.map((t) => (t.id === "t1" ? { ...t, title } : t)) },
    warnings: [],
    changed: true,
  }));

const complete = (s: Setup, id: string) =>
  s.store.runAction(async (state) => ({
    state: { ...state, occurrences: state.occurrences.map((o) => (o.id === id ? { ...o, state: "completed" as const, completedAt: 7 } : o)) },
    warnings: [],
    changed: true,
  }));

const remoteOcc = (o: Occurrence, updatedAt: number): MireloSyncItem =>
  occurrenceItem(toOccurrencePayload(o), { updatedAt, updatedBy: "phone" });

const sentNames = (s: Setup): string[][] => s.native.syncEnqueue.mock.calls.map(([items]) => items.map((i) => i.recordName));

beforeEach(() => {
  setLanguage("zh");
  vi.useFakeTimers();
});

afterEach(() => {
  vi.useRealTimers();
});

describe("uploads", () => {
  it.each([
    ["two edits 1 s apart: one upload 2000 ms after the second", [["edit", 0], ["edit", 1000]], 2000, [["task:t1"]]],
    ["a completion goes up at once", [["complete", 0]], 0, [["occurrence:o1"]]],
    ["an edit right after a completion delays both to 2000 ms after the edit", [["complete", 0], ["edit", 0]], 2000, [["occurrence:o1", "task:t1"]]],
  ] as const)("%s", async (_name, steps, uploadAfter, uploads) => {
    const s = await setup();
    await s.sync.startSync();
    expect(s.native.syncEnqueue).not.toHaveBeenCalled();
    for (const [step, wait] of steps) {
      if (wait > 0) await vi.advanceTimersByTimeAsync(wait);
      await (step === "edit" ? edit(s, `t ${wait}`) : complete(s, "o1"));
    }
    if (uploadAfter > 0) {
      await vi.advanceTimersByTimeAsync(uploadAfter - 1);
      expect(s.native.syncEnqueue).not.toHaveBeenCalled();
    }
    await vi.advanceTimersByTimeAsync(uploadAfter > 0 ? 1 : 0);
    expect(sentNames(s)).toEqual(uploads);
    expect(s.sync.webOutboxLength()).toBe(0);
    // One write per change and none for the upload: the file keeps listing what went up until
    // its next write.
    expect(s.h.written).toHaveLength(steps.length);
    expect(JSON.parse(s.h.file.text!).sync.outbox.map((e: { kind: string; id: string }) => `${e.kind}:${e.id}`)).toEqual(uploads[0]);
  });

  it("changes before a successful start wait in the data file and go up with the first upload after it", async () => {
    const s = await setup();
    await edit(s, "early");
    await complete(s, "o2");
    await vi.advanceTimersByTimeAsync(10_000);
    expect(s.native.syncEnqueue).not.toHaveBeenCalled();
    expect(JSON.parse(s.h.file.text!).sync.outbox).toHaveLength(2);
    await s.sync.startSync();
    expect(sentNames(s)).toEqual([["task:t1", "occurrence:o2"]]);
    expect(s.sync.webOutboxLength()).toBe(0);
  });

  it("an unsupported engine never receives uploads and records no error", async () => {
    const s = await setup();
    s.native.syncStart.mockResolvedValue({ supported: false, signedIn: false, error: "开发模式不同步" });
    await s.sync.startSync();
    await complete(s, "o1");
    await vi.advanceTimersByTimeAsync(10_000);
    expect(s.native.syncEnqueue).not.toHaveBeenCalled();
    expect(s.sync.getLastSyncError()).toBeNull();
    expect(s.sync.webOutboxLength()).toBe(1);
  });

  it("a failed hand-over keeps the outbox, in memory and in the file, until a later upload succeeds", async () => {
    const s = await setup();
    await s.sync.startSync();
    s.native.syncEnqueue.mockRejectedValueOnce("同步条目格式错误：bad");
    await complete(s, "o1");
    await vi.advanceTimersByTimeAsync(0);
    expect(s.sync.getLastSyncError()).toBe("同步条目格式错误：bad");
    expect(s.logError).toHaveBeenCalledWith("[sync] push", "同步条目格式错误：bad");
    expect(s.sync.webOutboxLength()).toBe(1);
    expect(JSON.parse(s.h.file.text!).sync.outbox).toEqual([{ kind: "occurrence", id: "o1" }]);
    await edit(s, "later");
    await vi.advanceTimersByTimeAsync(2000);
    expect(sentNames(s)).toEqual([["occurrence:o1"], ["occurrence:o1", "task:t1"]]);
    expect(s.sync.getLastSyncError()).toBeNull();
    expect(s.sync.webOutboxLength()).toBe(0);
  });

  it("a server that does not answer times out after 15 s; the outbox stays and the queue goes on", async () => {
    const s = await setup();
    await s.sync.startSync();
    s.native.syncEnqueue.mockImplementationOnce(hang);
    await complete(s, "o1");
    await vi.advanceTimersByTimeAsync(14_999);
    expect(s.sync.getLastSyncError()).toBeNull();
    await vi.advanceTimersByTimeAsync(1);
    expect(s.sync.getLastSyncError()).toBe("上传超时（15 秒没有返回）");
    expect(s.sync.webOutboxLength()).toBe(1);
    expect((await edit(s, "after")).ok).toBe(true);
  });

  it("an outbox whose records all vanished sends nothing and is emptied", async () => {
    const s = await setup();
    await s.sync.startSync();
    await s.store.runAction(async (state) => ({ state: { ...state, tasks: [] }, warnings: [], changed: true }));
    await s.store.persistState(s.store.currentState()!, { ...s.store.currentSync(), outbox: [{ kind: "task", id: "gone" }] });
    await s.sync.pushOutbox();
    expect(s.native.syncEnqueue).not.toHaveBeenCalled();
    expect(s.sync.webOutboxLength()).toBe(0);
  });
});

describe("writes of the data file", () => {
  const outboxOf = (text: string): string[] => JSON.parse(text).sync.outbox.map((e: { kind: string; id: string }) => `${e.kind}:${e.id}`);

  it.each([
    ["signed in, a completion (uploaded at once)", "signed in", "complete", true],
    ["signed in, a typed line (uploaded 2 s later)", "signed in", "edit", true],
    ["started but not signed in", "signed out", "complete", true],
    ["an engine that cannot sync here", "unsupported", "complete", false],
    ["sync not started yet", "not started", "complete", false],
  ] as const)("%s: one write for the change, none for the upload or the refresh after it", async (_name, engine, change, uploads) => {
    const s = await setup();
    if (engine === "signed out") s.native.syncStart.mockResolvedValue({ supported: true, signedIn: false, error: "没有登录同步服务器" });
    if (engine === "unsupported") s.native.syncStart.mockResolvedValue({ supported: false, signedIn: false, error: "开发模式不同步" });
    if (engine !== "not started") await s.sync.startSync();
    const first = change === "edit" ? "task:t1" : "occurrence:o1";
    await (change === "edit" ? edit(s, "typed") : complete(s, "o1"));
    await vi.advanceTimersByTimeAsync(10_000);
    await s.store.tickRefresh();
    expect(s.h.written).toHaveLength(1);
    expect(sentNames(s)).toEqual(uploads ? [[first]] : []);
    // The next change's write carries what went up away with it.
    await complete(s, "o2");
    expect(s.h.written).toHaveLength(2);
    expect(outboxOf(s.h.written[1]!)).toEqual(uploads ? ["occurrence:o2"] : [first, "occurrence:o2"]);
  });

  it("after a crash, entries the file still lists go up again with the same clocks, and that changes nothing anywhere", async () => {
    const a = await setup();
    await a.sync.startSync();
    await complete(a, "o1");
    await vi.advanceTimersByTimeAsync(0);
    const [sent] = a.native.syncEnqueue.mock.calls[0]![0];
    // The process ends before any later write: the file is all that is left.
    const restarted = await setup(a.h.file.text);
    await restarted.sync.startSync();
    expect(restarted.native.syncEnqueue.mock.calls).toEqual([[[sent]]]);
    expect(restarted.h.written).toEqual([]);
    // A peer that applied the record the first time, and this computer should its own record
    // come back: the second copy merges to no change, so nothing is written or sent back.
    const peer = await setup(buildStoreDocument(data, { ...freshSyncState("peer"), seeded: true }, 1));
    await peer.sync.startSync();
    peer.inbox.push(sent!);
    expect(await peer.sync.pullInbox()).toBe(1);
    for (const device of [peer, restarted]) {
      const writes = device.h.written.length;
      const content = { state: device.store.currentState()!, sync: device.store.currentSync() };
      device.inbox.push(sent!);
      expect(await device.sync.pullInbox()).toBe(0);
      await vi.advanceTimersByTimeAsync(10_000);
      expect(device.h.written).toHaveLength(writes);
      expect(sameStoreContent({ state: device.store.currentState()!, sync: device.store.currentSync() }, content)).toBe(true);
      expect(device.sync.webOutboxLength()).toBe(0);
    }
    expect(peer.native.syncEnqueue).not.toHaveBeenCalled();
  });

  it("a failed write after an upload leaves the data, the outbox and the tray as they were", async () => {
    const s = await setup();
    const tray = vi.fn();
    s.store.connect({ refreshTray: tray });
    await s.sync.startSync();
    await complete(s, "o1");
    await vi.advanceTimersByTimeAsync(0);
    const [state, sync] = [s.store.currentState(), s.store.currentSync()];
    tray.mockClear();
    s.h.failWrite.error = "写数据文件失败：磁盘已满";
    expect((await complete(s, "o2")).ok).toBe(false);
    expect(s.store.currentState()).toBe(state);
    expect(s.store.currentSync()).toBe(sync);
    expect(tray).not.toHaveBeenCalled();
    expect(s.store.getSnapshot().notices.map((n) => n.text)).toEqual(["写数据文件失败：磁盘已满"]);
    s.h.failWrite.error = null;
    expect((await complete(s, "o2")).ok).toBe(true);
    expect(outboxOf(s.h.file.text!)).toEqual(["occurrence:o2"]);
  });
});

describe("pulls", () => {
  const completedElsewhere = () => remoteOcc(occ("o1", "t1", 5_000_000, { state: "completed", completedAt: 5_100_000 }), 9_000_000);

  it("merges, cancels, saves, acknowledges, then plans the reminders again", async () => {
    const s = await setup();
    await s.sync.setupSync();
    await vi.advanceTimersByTimeAsync(0);
    s.log.length = 0;
    s.inbox.push(completedElsewhere());
    s.emitRemote();
    await vi.advanceTimersByTimeAsync(0);
    expect(s.log).toEqual(["peek", "cancel", "write", "ack"]);
    expect(s.native.cancelOcc).toHaveBeenCalledWith(["o1"]);
    expect(s.refreshReminders).toHaveBeenCalledTimes(1);
    expect(s.store.currentState()!.occurrences[0]!.state).toBe("completed");
    expect(s.inbox).toEqual([]);
  });

  it("a failed save acknowledges nothing; the same items are applied at the next pull", async () => {
    const s = await setup();
    await s.sync.startSync();
    s.inbox.push(completedElsewhere());
    s.h.failWrite.error = "写数据文件失败：磁盘已满";
    expect(await s.sync.pullInbox()).toBe(0);
    expect(s.native.syncAckInbox).not.toHaveBeenCalled();
    expect(s.sync.getLastSyncError()).toBe("写数据文件失败：磁盘已满");
    expect(s.store.getSnapshot().notices.map((n) => n.text)).toEqual(["别的设备上的修改没能存下来，稍后会重试：写数据文件失败：磁盘已满"]);
    expect(s.store.currentState()!.occurrences[0]!.state).toBe("scheduled");
    expect(s.inbox).toHaveLength(1);
    s.h.failWrite.error = null;
    expect(await s.sync.pullInbox()).toBe(1);
    expect(s.inbox).toEqual([]);
    expect(JSON.parse(s.h.file.text!).occurrences[0].state).toBe("completed");
  });

  it.each([
    ["peek fails: nothing applied, the last error untouched", "peek", "reject", null, "[sync] peekInbox"],
    ["peek hangs: nothing applied after 15 s", "peek", "hang", null, "[sync] peekInbox"],
    ["ack fails: the merge is saved, the error kept", "ack", "reject", "确认收件箱失败", "[sync] ackInbox"],
    ["ack hangs: the merge is saved, the time-out shown", "ack", "hang", "确认收件箱超时（15 秒没有返回）", "[sync] ackInbox"],
  ] as const)("%s", async (_name, step, how, lastError, logLine) => {
    const s = await setup();
    s.inbox.push(completedElsewhere());
    const mock = step === "peek" ? s.native.syncPeekInbox : s.native.syncAckInbox;
    if (how === "reject") mock.mockRejectedValueOnce(new Error("确认收件箱失败"));
    else mock.mockImplementationOnce(hang);
    const pulled = s.sync.pullInbox();
    await vi.advanceTimersByTimeAsync(15_000);
    expect(await pulled).toBe(step === "peek" ? 0 : 1);
    expect(s.sync.getLastSyncError()).toBe(lastError);
    expect(s.logError.mock.calls[0]?.[0]).toBe(logLine);
    expect(s.store.currentState()!.occurrences[0]!.state).toBe(step === "peek" ? "scheduled" : "completed");
  });

  it("a failed cancel shows a notice and the pull goes on", async () => {
    const s = await setup();
    s.inbox.push(completedElsewhere());
    s.native.cancelOcc.mockRejectedValueOnce("通知服务没有响应");
    expect(await s.sync.pullInbox()).toBe(1);
    expect(s.store.getSnapshot().notices.map((n) => n.text)).toEqual(["撤掉提醒失败：通知服务没有响应"]);
    expect(s.log.slice(-2)).toEqual(["write", "ack"]);
  });

  it("records identical to the local ones apply nothing, refresh nothing and are still acknowledged", async () => {
    const s = await setup();
    await s.sync.setupSync();
    await vi.advanceTimersByTimeAsync(0);
    s.inbox.push(remoteOcc(s.store.currentState()!.occurrences[0]!, 9_000_000));
    await s.sync.pullAndRefresh();
    expect(s.native.syncAckInbox).toHaveBeenCalledTimes(1);
    expect(s.inbox).toEqual([]);
    expect(s.refreshReminders).not.toHaveBeenCalled();
  });

  it("a pull that removes a duplicate uploads its tombstone at once", async () => {
    const s = await setup();
    await s.sync.startSync();
    s.inbox.push(remoteOcc(occ("o0", "t1", 5_000_000), 9_000_000));
    expect(await s.sync.pullInbox()).toBe(2);
    await vi.advanceTimersByTimeAsync(0);
    expect(sentNames(s)).toEqual([["tombstone:o1"]]);
  });

  it("records of a newer phone edition: unknown fields are dropped, unreadable payloads acknowledged and skipped", async () => {
    const s = await setup();
    const newer = taskItem(toTaskPayload(task("t9", { title: "from the phone" })), { updatedAt: 9_000_000, updatedBy: "phone" });
    newer.payload = JSON.stringify({ ...JSON.parse(newer.payload), colour: "teal", subtasks: [1] });
    const unreadable: MireloSyncItem = { recordName: "occurrence:x", kind: "occurrence", payload: '{"id":"x","shape":"v9"}', updatedAt: 9, updatedBy: "phone" };
    s.inbox.push(newer, unreadable);
    vi.spyOn(console, "warn").mockImplementation(() => {});
    expect(await s.sync.pullInbox()).toBe(1);
    const stored = s.store.currentState()!.tasks.find((t) => t.id === "t9")!;
    expect(stored.title).toBe("from the phone");
    expect(Object.keys(stored)).not.toContain("colour");
    expect(s.native.syncAckInbox).toHaveBeenCalledWith([newer, unreadable]);
  });

  it("50,000 received records are merged in slices, with the page getting its turn between them", async () => {
    const s = await setup();
    for (let i = 0; i < 25_000; i++) s.inbox.push(taskItem(toTaskPayload(task(`r${i}`)), { updatedAt: 10 + i, updatedBy: "phone" }));
    for (let i = 0; i < 25_000; i++) s.inbox.push(remoteOcc(occ(`q${i}`, `r${i}`, 9_000_000_000 + i * 60_000), 10 + i));
    const expected = applyInbox(s.store.currentState()!, s.store.currentSync(), s.inbox, s.h.time.t);
    let turns = 0;
    const sync = createSyncOrchestrator({
      native: s.native,
      store: s.store,
      clock: () => s.h.time.t,
      logError: s.logError,
      timers: {
        setTimeout: (handler, ms) => {
          if (ms === 0) turns++;
          return setTimeout(handler, ms);
        },
        clearTimeout: (id) => clearTimeout(id as ReturnType<typeof setTimeout>),
      },
    });
    const pulled = sync.pullInbox();
    await vi.runAllTimersAsync();
    expect(await pulled).toBe(50_000);
    expect(turns).toBeGreaterThanOrEqual(50_000 / mergeChunkSize - 1);
    expect(s.native.syncAckInbox).toHaveBeenCalledTimes(1);
    expect(s.native.syncAckInbox.mock.calls[0]![0]).toHaveLength(50_000);
    expect(s.log.filter((l) => l === "write")).toHaveLength(1);
    const saved: AppState = s.store.currentState()!;
    expect(saved.tasks).toEqual(expected.state.tasks);
    expect(saved.occurrences).toEqual(expected.state.occurrences);
  }, 60_000);
});

describe("set-up and start", () => {
  it("set-up pulls what an earlier run left before starting, then pulls on every remote change", async () => {
    const s = await setup();
    await s.sync.setupSync();
    expect(s.log.slice(0, 2)).toEqual(["peek", "start"]);
    await s.sync.setupSync();
    expect(s.native.onRemoteChange).toHaveBeenCalledTimes(1);
    await vi.advanceTimersByTimeAsync(0);
    const peeks = s.native.syncPeekInbox.mock.calls.length;
    s.emitRemote();
    await vi.advanceTimersByTimeAsync(0);
    expect(s.native.syncPeekInbox).toHaveBeenCalledTimes(peeks + 1);
  });

  it("without loaded data nothing is set up and pulls stay off", async () => {
    const s = await setup("[]");
    await s.sync.setupSync();
    await s.sync.pullAndRefresh();
    expect(s.log).toEqual([]);
  });

  it("a start command that fails keeps uploads off and shows its message", async () => {
    const s = await setup();
    s.native.syncStart.mockRejectedValueOnce("后台任务异常：boom");
    await s.sync.startSync();
    expect(s.sync.getLastSyncError()).toBe("后台任务异常：boom");
    expect(s.logError).toHaveBeenCalledWith("[sync] start", "后台任务异常：boom");
    await complete(s, "o1");
    await vi.advanceTimersByTimeAsync(10_000);
    expect(s.native.syncEnqueue).not.toHaveBeenCalled();
  });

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
    ...over,
  });

  it("an account error from the start lasts only until the engine reports a sign-in without error", async () => {
    const s = await setup();
    s.native.syncStart.mockResolvedValueOnce({ supported: true, signedIn: false, error: "没有登录同步服务器" });
    await s.sync.startSync();
    expect(s.sync.getLastSyncError()).toBe("没有登录同步服务器");
    for (const still of [report({ signedIn: false }), report({ lastError: "已退出同步服务器" }), report({ supported: false })]) {
      s.sync.noteStatusReport(still);
      expect(s.sync.getLastSyncError()).toBe("没有登录同步服务器");
    }
    s.sync.noteStatusReport(report({}));
    expect(s.sync.getLastSyncError()).toBeNull();
  });

  it("a later failure is not dropped by a sign-in report", async () => {
    const s = await setup();
    s.native.syncStart.mockResolvedValueOnce({ supported: true, signedIn: false, error: "没有登录同步服务器" });
    await s.sync.startSync();
    s.native.syncEnqueue.mockRejectedValueOnce("交给同步引擎失败");
    await complete(s, "o1");
    await vi.advanceTimersByTimeAsync(0);
    s.sync.noteStatusReport(report({}));
    expect(s.sync.getLastSyncError()).toBe("交给同步引擎失败");
  });
});

describe("a database deleted on the server", () => {
  const everything = (s: Setup): string[] => {
    const state = s.store.currentState()!;
    return [...state.tasks.map((t) => `task:${t.id}`), ...state.occurrences.map((o) => `occurrence:${o.id}`)].sort();
  };
  const lastUpload = (s: Setup): string[] => [...(sentNames(s).at(-1) ?? [])].sort();

  it("found at the start (the engine kept it from an earlier run): everything goes up, then the need ends", async () => {
    const s = await setup();
    s.engine.fullUploadNeeded = 41;
    await s.sync.setupSync();
    await vi.advanceTimersByTimeAsync(0);
    expect(lastUpload(s)).toEqual(everything(s));
    expect(s.log.at(-1)).toBe("done 41");
    expect(s.engine.fullUploadNeeded).toBeNull();
    expect(JSON.parse(s.h.file.text!).sync.outbox).toEqual([]);
  });

  it("announced by the engine's event while running; a second event uploads nothing more", async () => {
    const s = await setup();
    await s.sync.setupSync();
    await vi.advanceTimersByTimeAsync(0);
    expect(s.native.syncEnqueue).not.toHaveBeenCalled();
    s.engine.fullUploadNeeded = 42;
    s.emitRemote();
    await vi.advanceTimersByTimeAsync(0);
    expect(lastUpload(s)).toEqual(everything(s));
    expect(s.engine.fullUploadNeeded).toBeNull();
    s.emitRemote();
    await vi.advanceTimersByTimeAsync(0);
    expect(s.native.syncEnqueue).toHaveBeenCalledTimes(1);
  });

  it("a failed hand-over keeps the need and the seeded outbox; the next report tries again", async () => {
    const s = await setup();
    await s.sync.startSync();
    s.engine.fullUploadNeeded = 43;
    s.native.syncEnqueue.mockRejectedValueOnce("交给同步引擎失败");
    s.sync.noteStatusReport(await s.native.syncStatus());
    await vi.advanceTimersByTimeAsync(0);
    expect(s.engine.fullUploadNeeded).toBe(43);
    expect(s.native.syncFullUploadDone).not.toHaveBeenCalled();
    expect(JSON.parse(s.h.file.text!).sync.outbox).toHaveLength(everything(s).length);
    s.sync.noteStatusReport(await s.native.syncStatus());
    await vi.advanceTimersByTimeAsync(0);
    expect(lastUpload(s)).toEqual(everything(s));
    expect(s.engine.fullUploadNeeded).toBeNull();
  });

  it("a newer deletion during the upload is not ended by the older one's answer", async () => {
    const s = await setup();
    await s.sync.setupSync();
    await vi.advanceTimersByTimeAsync(0);
    s.engine.fullUploadNeeded = 44;
    s.native.syncEnqueue.mockImplementationOnce(async () => {
      s.engine.fullUploadNeeded = 45;
    });
    await s.sync.pullAndRefresh();
    await vi.advanceTimersByTimeAsync(0);
    expect(s.native.syncFullUploadDone).toHaveBeenLastCalledWith(44);
    expect(s.engine.fullUploadNeeded).toBe(45);
    s.sync.noteStatusReport(await s.native.syncStatus());
    await vi.advanceTimersByTimeAsync(0);
    expect(s.native.syncFullUploadDone).toHaveBeenLastCalledWith(45);
    expect(s.engine.fullUploadNeeded).toBeNull();
  });
});
