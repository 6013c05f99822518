import { afterEach, describe, expect, it } from "vitest";
import type { BackupDocument } from "../core/backup";
import type { AppState, Occurrence } from "../core/model";
import { setLanguage } from "../locale";
import { task } from "../reminders/test-fixtures";
import { createSerialQueue } from "./queue";
import { createAppStore, importAsideTag, type ActionResult, type Operation } from "./store";
import { data, harness, loadedStore, savedFile } from "./test-harness";

const deferred = <T = void>() => {
  let resolve!: (v: T) => void;
  let reject!: (e: unknown) => void;
  const promise = new Promise<T>((res, rej) => ((resolve = res), (reject = rej)));
  return { promise, resolve, reject };
};

describe("SerialQueue", () => {
  it("starts each task only after the one before settled, and a failure blocks nothing", async () => {
    const queue = createSerialQueue();
    const log: string[] = [];
    const gate = deferred();
    const first = queue(async () => {
      log.push("first start");
      await gate.promise;
      log.push("first end");
      throw new Error("boom");
    });
    const second = queue(() => {
      log.push("second");
      return 2;
    });
    await Promise.resolve();
    expect(log).toEqual(["first start"]);
    gate.resolve();
    await expect(first).rejects.toThrow("boom");
    await expect(second).resolves.toBe(2);
    expect(log).toEqual(["first start", "first end", "second"]);
  });
});

// ---- a store over fake native commands

const setState = (s: AppState, o: Occurrence): AppState => ({ ...s, occurrences: s.occurrences.map((x) => (x.id === o.id ? o : x)) });

/** Small operations built from the model, so the store is tested on its own. */
const complete = async (s: AppState, id: string): Promise<ActionResult> => {
  const o = s.occurrences.find((x) => x.id === id);
  if (o === undefined || o.state === "completed") return { state: s, warnings: [], changed: false };
  return { state: setState(s, { ...o, state: "completed", completedAt: 5 }), warnings: [], changed: true };
};

const completeOp = (id: string): Operation => (s) => complete(s, id);
const failingOp: Operation = async () => {
  throw "写数据文件失败：磁盘已满";
};

afterEach(() => setLanguage("zh"));

describe("loading", () => {
  it("with no data file, the first run writes a document with a fresh sync section", async () => {
    const { h, store } = await loadedStore(null);
    expect(store.getSnapshot()).toMatchObject({ state: { tasks: [], occurrences: [], kv: [] }, loadError: null });
    expect(await store.ActionRunner(async (s) => ({ state: s, warnings: [], changed: false }))).toBe(true);
    expect(h.written).toHaveLength(1);
    const doc = JSON.parse(h.written[0]!);
    expect(doc.tasks).toEqual([]);
    expect(doc.sync.deviceId).toMatch(/^[0-9a-f-]{36}$/);
  });

  it("an unreadable file pauses saving: every action and persist is refused with the same text, nothing is written", async () => {
    const { h, store } = await loadedStore("[]");
    const text = "数据文件无法读取，已停止写入：备份格式错误：根节点不是对象";
    expect(store.getSnapshot()).toMatchObject({ state: null, loadError: text });
    expect(await store.ActionRunner(completeOp("o1"))).toBe(false);
    await expect(store.persistState(data)).rejects.toThrow(text);
    await store.applyNotifActions();
    expect(h.deps.notifDrainActions).not.toHaveBeenCalled();
    await store.tickRefresh();
    expect(store.getSnapshot().notices.map((n) => n.text)).toEqual([text]);
    expect(h.written).toEqual([]);
    expect(h.file.text).toBe("[]");
  });

  it("a sync section that is a number loads the data, says so, and is rebuilt at the next run", async () => {
    const text = savedFile().replace(/"sync":\{.*\}$/, '"sync":5}');
    const { h, store } = await loadedStore(text);
    expect(store.currentState()).toEqual(data);
    expect(store.getSnapshot().notices).toEqual([{ id: 1, kind: "error", text: expect.stringContaining("已重建") }]);
    expect(h.deps.logError).toHaveBeenCalledWith("[sync] 数据文件里的同步段结构不对，已重建");
    await store.refreshReminders();
    expect(JSON.parse(h.written[0]!).sync.outbox).toHaveLength(3);
  });

  it("a failing read leaves the store empty with the read error", async () => {
    const h = harness(null);
    h.deps.storeRead = async () => {
      throw "读数据文件失败：权限不够";
    };
    const store = createAppStore(h.deps);
    await store.loadStore();
    expect(store.getSnapshot().loadError).toBe("读取数据失败：读数据文件失败：权限不够");
  });

  it("an action before loading ends is refused with the not-loaded text", async () => {
    const h = harness(null);
    const store = createAppStore(h.deps);
    expect(await store.ActionRunner(completeOp("o1"))).toBe(false);
    expect(store.getSnapshot().notices[0]!.text).toBe("数据还没载入");
  });
});

describe("the runner", () => {
  it("writes only when state or sync changed; a refresh with nothing due writes nothing", async () => {
    const { h, store } = await loadedStore();
    await store.refreshReminders();
    expect(h.written).toEqual([]);
    await store.ActionRunner(completeOp("o1"));
    expect(h.written).toHaveLength(1);
    await store.ActionRunner(completeOp("o1"));
    expect(h.written).toHaveLength(1);
  });

  it("records each change for sync and schedules an urgent push for a completion", async () => {
    const { store } = await loadedStore();
    const pushes: boolean[] = [];
    store.connect({ schedulePush: (urgent) => pushes.push(urgent) });
    await store.ActionRunner(completeOp("o1"));
    await store.ActionRunner(completeOp("o1"));
    expect(pushes).toEqual([true]);
    expect(store.currentSync().outbox.filter((e) => e.id === "o1")).toEqual([{ kind: "occurrence", id: "o1" }]);
  });

  it("a failed save shows the native text, keeps the old state, and a later run saves its own result", async () => {
    const { h, store } = await loadedStore();
    h.failWrite.error = "写数据文件失败：磁盘已满";
    expect(await store.ActionRunner(completeOp("o1"))).toBe(false);
    expect(store.currentState()!.occurrences[0]!.state).toBe("scheduled");
    expect(store.getSnapshot().notices.map((n) => n.text)).toEqual(["写数据文件失败：磁盘已满"]);
    h.failWrite.error = null;
    expect(await store.ActionRunner(completeOp("o2"))).toBe(true);
    const saved = JSON.parse(h.written.at(-1)!);
    expect(saved.occurrences.map((o: Occurrence) => o.state)).toEqual(["scheduled", "completed"]);
    expect(saved.sync.outbox).toContainEqual({ kind: "occurrence", id: "o2" });
  });

  it("interleaved actions each start from the state the one before saved", async () => {
    const { h, store } = await loadedStore();
    const gate = deferred();
    const slow: Operation = async (s) => {
      await gate.promise;
      return complete(s, "o1");
    };
    const results = [store.ActionRunner(slow), store.ActionRunner(failingOp), store.ActionRunner(completeOp("o2")), store.ActionRunner(completeOp("o1"))];
    gate.resolve();
    expect(await Promise.all(results)).toEqual([true, false, true, true]);
    expect(h.written).toHaveLength(2);
    expect(store.currentState()!.occurrences.map((o) => o.state)).toEqual(["completed", "completed"]);
  });

  it("turns each warning into an error notice and a thrown value into its text", async () => {
    const { store } = await loadedStore();
    setLanguage("en");
    await store.ActionRunner(async (s) => ({ state: s, warnings: ["a", "b"], changed: false }));
    await store.ActionRunner(async () => {
      throw new Error("Couldn’t find it");
    });
    expect(store.getSnapshot().notices.map((n) => [n.id, n.kind, n.text])).toEqual([
      [1, "error", "System notification: a"],
      [2, "error", "System notification: b"],
      [3, "error", "Couldn’t find it"],
    ]);
    store.dismissNotice(2);
    expect(store.getSnapshot().notices.map((n) => n.id)).toEqual([1, 3]);
  });
});

describe("the tick", () => {
  it("sets the views' time, pulls, then rolls over what has passed and saves it", async () => {
    const { h, store } = await loadedStore();
    const order: string[] = [];
    store.connect({ pullAndRefresh: async () => void order.push("pull") });
    store.subscribe(() => order.push(`now ${store.getSnapshot().now}`));
    h.time.t = 5_000_000 + 700_000;
    await store.tickRefresh();
    expect(order[0]).toBe("now 5701000");
    expect(order[1]).toBe("pull");
    expect(store.currentState()!.occurrences[0]!.state).toBe("missed");
    expect(JSON.parse(h.written.at(-1)!).occurrences[0].state).toBe("missed");
  });
});

describe("notification actions", () => {
  it("before loading they stay in the native queue", async () => {
    const h = harness(savedFile());
    h.drained.push({ action: "complete", occId: "o1" });
    const store = createAppStore(h.deps);
    await store.applyNotifActions();
    expect(h.drained).toHaveLength(1);
    await store.loadStore();
    await store.applyNotifActions();
    expect(h.drained).toHaveLength(0);
    expect(store.currentState()!.occurrences[0]!.state).toBe("completed");
  });

  it("send the usage event after every applied run, also one that found nothing to change", async () => {
    const { h, store } = await loadedStore();
    h.drained.push(
      { action: "complete", occId: "o1" },
      { action: "complete", occId: "o1" },
      { action: "open", occId: "o2" },
      { action: "dismiss", occId: "o2" },
      { action: "snooze15", occId: "o2" },
      { action: "snooze15", occId: "gone" },
    );
    await store.applyNotifActions();
    expect(store.currentState()!.occurrences.map((o) => o.state)).toEqual(["completed", "snoozed"]);
    expect(h.events).toEqual([
      ["task_completed", { source: "notification" }],
      ["task_completed", { source: "notification" }],
      ["task_snoozed", { source: "notification", minutes: 15 }],
      ["task_snoozed", { source: "notification", minutes: 15 }],
    ]);
  });

  it("a run that failed or could not be saved sends no usage event", async () => {
    const { h, store } = await loadedStore();
    h.failWrite.error = "写数据文件失败：只读";
    h.drained.push({ action: "complete", occId: "o1" });
    await store.applyNotifActions();
    h.failWrite.error = null;
    h.deps.notifier.cancelOcc = async () => {
      throw "通知服务没有响应";
    };
    h.drained.push({ action: "snooze15", occId: "o2" });
    await store.applyNotifActions();
    expect(store.currentState()!.occurrences.map((o) => o.state)).toEqual(["scheduled", "scheduled"]);
    expect(h.events).toEqual([]);
  });
});

describe("backup", () => {
  it("writes this computer's backup on the queue, and is refused while the file is unreadable", async () => {
    const { h, store } = await loadedStore();
    const calls: [string, string][] = [];
    h.deps.icloudWrite = async (name, text) => (calls.push([name, text]), 7);
    expect(await store.backupAction()).toBe(7);
    expect(calls[0]![0]).toBe("mac-latest.json");
    expect(JSON.parse(calls[0]![1])).toMatchObject({ schemaVersion: 2, deviceName: "Mac", tasks: [{ id: "t1" }] });
    const broken = await loadedStore("{}");
    await expect(broken.store.backupAction()).rejects.toThrow("数据文件无法读取");
  });
});

describe("import", () => {
  const snapshot: BackupDocument = { schemaVersion: 2, exportedAt: 1, deviceName: "Phone", tasks: [task("x")], occurrences: [], kv: [] };

  it("sets the file aside, replaces the data without stamping it, and only then says so", async () => {
    const { h, store } = await loadedStore();
    const pushes: boolean[] = [];
    store.connect({ schedulePush: (u) => pushes.push(u) });
    expect(await store.importAction(snapshot)).toBe(true);
    expect(store.getSnapshot().notices.map((n) => n.text)).toEqual(["已导入。原数据另存在 /data/aside.json"]);
    expect(pushes).toEqual([]);
    const saved = JSON.parse(h.written.at(-1)!);
    expect(saved.sync.outbox).toEqual([]);
    expect(saved.sync.tasks).toEqual({ x: { updatedAt: 0, updatedBy: "" } });
  });

  it("with no data file makes no copy; a failed save shows no import notice", async () => {
    const { h, store } = await loadedStore(null);
    h.failWrite.error = "写数据文件失败：只读";
    expect(await store.importAction(snapshot)).toBe(false);
    expect(store.getSnapshot().notices.map((n) => n.text)).toEqual(["写数据文件失败：只读"]);
    h.failWrite.error = null;
    expect(await store.importAction(snapshot)).toBe(true);
    expect(store.getSnapshot().notices.at(-1)!.text).toBe("已导入");
  });

  it("names the aside copy by the UTC time without colons or dots", () => {
    expect(importAsideTag(Date.UTC(2026, 2, 4, 5, 6, 7, 89))).toBe("before-import-2026-03-04T05-06-07-089Z");
  });
});
