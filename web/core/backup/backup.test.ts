import { afterEach, describe, expect, it } from "vitest";
import { set24HourClock, setLanguage, setRegion } from "../../locale";
import type { AppState, Occurrence, Task } from "../model";
import {
  backupSummary,
  backupToState,
  buildBackup,
  buildStoreDocument,
  exportBackupText,
  maxDocumentChars,
  maxOccurrences,
  maxTasks,
  normalizeImport,
  parseBackup,
  readBackup,
  readStoreDocument,
  validateBackupRoot,
  type BackupDocument,
} from "./index";
import type { SyncState } from "./sync-section";
import { IdMap } from "../id-map";

afterEach(() => {
  setLanguage("zh");
  setRegion(null);
  set24HourClock(null);
});

const task = (over: Partial<Task> = {}): Task => ({
  id: "t1",
  title: "写周报",
  rawInput: "每周五下午5点写周报",
  plannedAt: 1_772_000_000_000,
  recurrence: null,
  alertMode: "gentle",
  createdAt: 1_771_000_000_000,
  deletedAt: null,
  list: null,
  listAt: 0,
  durationMin: null,
  place: null,
  leadMin: 0,
  ...over,
});

const occ = (over: Partial<Occurrence> = {}): Occurrence => ({
  id: "o1",
  taskId: "t1",
  plannedAt: 1_772_000_000_000,
  alertAt: 1_772_000_000_000,
  state: "scheduled",
  waveAlarmIds: ["mrl.o1.1772000000000.0"],
  snoozeCount: 0,
  completedAt: null,
  dateOnly: false,
  ...over,
});

function doc(over: Record<string, unknown> = {}): string {
  return JSON.stringify({ schemaVersion: 2, exportedAt: 1_772_100_000_000, deviceName: "iPhone", tasks: [], occurrences: [], kv: [], ...over });
}

function errorOf(text: string): string | undefined {
  const r = parseBackup(text);
  return r.ok ? undefined : r.error;
}

describe("parseBackup refuses with the first failing check, in both languages", () => {
  const badTask = { id: "t3", title: "x", plannedAt: 1, createdAt: 1 }; // no rawInput
  const cases: [string, string, string, string][] = [
    ["text that is not JSON", "{oops", "备份文件不是合法 JSON", "The backup file isn't valid JSON"],
    ["an array root", "[]", "备份格式错误：根节点不是对象", "Invalid backup format: the root is not an object"],
    ["a null root", "null", "备份格式错误：根节点不是对象", "Invalid backup format: the root is not an object"],
    ["a scalar root", "42", "备份格式错误：根节点不是对象", "Invalid backup format: the root is not an object"],
    ["no schemaVersion", "{}", "备份格式错误：缺少 schemaVersion", "Invalid backup format: missing schemaVersion"],
    ["schemaVersion 2.5", doc({ schemaVersion: 2.5 }), "备份格式错误：缺少 schemaVersion", "Invalid backup format: missing schemaVersion"],
    ["schemaVersion 0", doc({ schemaVersion: 0 }), "备份格式错误：缺少 schemaVersion", "Invalid backup format: missing schemaVersion"],
    ["schemaVersion as text", doc({ schemaVersion: "2" }), "备份格式错误：缺少 schemaVersion", "Invalid backup format: missing schemaVersion"],
    ["schemaVersion 3", '{"schemaVersion":3}', "备份来自更新版本（v3），请先升级 App", "This backup is from a newer version (v3). Update the app first."],
    ["no exportedAt", '{"schemaVersion":2,"tasks":[],"occurrences":[]}', "备份格式错误：缺少导出时间", "Invalid backup format: missing export time"],
    ["an exportedAt that overflows to Infinity", '{"schemaVersion":2,"exportedAt":1e400,"tasks":[],"occurrences":[]}', "备份格式错误：缺少导出时间", "Invalid backup format: missing export time"],
    ["an exportedAt beyond the Date range", doc({ exportedAt: 9e15 }), "备份格式错误：缺少导出时间", "Invalid backup format: missing export time"],
    ["no occurrences", doc({ occurrences: undefined }), "备份格式错误：缺少任务或实例列表", "Invalid backup format: missing tasks or occurrences"],
    ["tasks as an object", doc({ tasks: {} }), "备份格式错误：缺少任务或实例列表", "Invalid backup format: missing tasks or occurrences"],
    ["kv as an object", doc({ kv: {} }), "备份格式错误：偏好列表非数组", "Invalid backup format: preferences are not a list"],
    ["kv null", doc({ kv: null }), "备份格式错误：偏好列表非数组", "Invalid backup format: preferences are not a list"],
    ["the third task lacks rawInput (a bad occurrence too)", doc({ tasks: [task({ id: "a" }), task({ id: "b" }), badTask], occurrences: [{}] }), "备份损坏：第 3 条任务字段非法", "Corrupted backup: task #3 has invalid fields"],
    ["the second occurrence is bad", doc({ occurrences: [occ(), { ...occ({ id: "o2" }), state: "done" }] }), "备份损坏：第 2 条实例字段非法", "Corrupted backup: occurrence #2 has invalid fields"],
    ["a settings entry without a key", doc({ kv: [{ key: "", value: "1" }] }), "备份损坏：偏好条目字段非法", "Corrupted backup: a preference entry has invalid fields"],
    ["two tasks with one id", doc({ tasks: [task(), task()] }), "备份损坏：任务 id 重复", "Corrupted backup: duplicate task id"],
    ["two occurrences with one id", doc({ occurrences: [occ(), occ()] }), "备份损坏：实例 id 重复", "Corrupted backup: duplicate occurrence id"],
  ];
  it.each(cases)("%s", (_name, text, zh, en) => {
    setLanguage("zh");
    expect(errorOf(text)).toBe(zh);
    setLanguage("en");
    expect(errorOf(text)).toBe(en);
  });
});

describe("documents beyond the bounds are refused whole, before the records are read", () => {
  const root = (tasks: number, occurrences: number) => ({
    schemaVersion: 2,
    exportedAt: 1,
    tasks: new Array<unknown>(tasks).fill({}),
    occurrences: new Array<unknown>(occurrences).fill({}),
  });
  const rootError = (r: ReturnType<typeof root>): string | undefined => {
    const result = validateBackupRoot(r);
    return result.ok ? undefined : result.error;
  };
  it.each([
    ["one task too many", () => rootError(root(maxTasks + 1, 0)), "任务太多（100001 件，最多 100000 件）", "Too many tasks (100001; at most 100000)"],
    ["as many tasks as allowed: the records are read", () => rootError(root(maxTasks, 0)), "备份损坏：第 1 条任务字段非法", "Corrupted backup: task #1 has invalid fields"],
    ["one occurrence too many", () => rootError(root(0, maxOccurrences + 1)), "实例太多（250001 条，最多 250000 条）", "Too many occurrences (250001; at most 250000)"],
    ["as many occurrences as allowed: the records are read", () => rootError(root(0, maxOccurrences)), "备份损坏：第 1 条实例字段非法", "Corrupted backup: occurrence #1 has invalid fields"],
    ["a backup text one character too long", () => errorOf(" ".repeat(maxDocumentChars - 1) + "[]"), "文件太大（超过 64 MB）", "The file is too large (over 64 MB)"],
    ["a data file text one character too long", () => storeError(" ".repeat(maxDocumentChars - 1) + "[]"), "文件太大（超过 64 MB）", "The file is too large (over 64 MB)"],
    ["a text as long as allowed: it is parsed", () => errorOf(" ".repeat(maxDocumentChars - 2) + "[]"), "备份格式错误：根节点不是对象", "Invalid backup format: the root is not an object"],
  ])("%s", (_name, error, zh, en) => {
    setLanguage("zh");
    expect(error()).toBe(zh);
    setLanguage("en");
    expect(error()).toBe(en);
  });
});

function storeError(text: string): string | undefined {
  const r = readStoreDocument(text);
  return r.ok ? undefined : r.error;
}

describe("parseBackup accepts", () => {
  it("a document without kv as an empty settings list", () => {
    const r = parseBackup('{"schemaVersion":2,"exportedAt":5,"tasks":[],"occurrences":[]}');
    expect(r).toEqual({ ok: true, snapshot: { schemaVersion: 2, exportedAt: 5, deviceName: "", tasks: [], occurrences: [], kv: [] } });
  });

  it("version 1 like version 2, keeping the version as read", () => {
    const r = parseBackup(doc({ schemaVersion: 1, deviceName: 7 }));
    expect(r.ok && r.snapshot.schemaVersion).toBe(1);
    expect(r.ok && r.snapshot.deviceName).toBe("");
  });

  it("occurrences whose task is missing, and lists in any order", () => {
    expect(parseBackup(doc({ occurrences: [occ({ taskId: "nobody" })] })).ok).toBe(true);
  });
});

describe("readers rebuild records from known fields", () => {
  const read = (t: Record<string, unknown>) => {
    const r = parseBackup(doc({ tasks: [t] }));
    return r.ok ? r.snapshot.tasks[0] : r.error;
  };
  const readOcc = (o: Record<string, unknown>) => {
    const r = parseBackup(doc({ occurrences: [o] }));
    return r.ok ? r.snapshot.occurrences[0] : r.error;
  };
  const refusedTask = "备份损坏：第 1 条任务字段非法";
  const refusedOcc = "备份损坏：第 1 条实例字段非法";

  it.each([
    ["listAt null is refused", { ...task(), listAt: null }, refusedTask],
    ["listAt missing reads as 0", { ...task({ listAt: 5 }), listAt: undefined }, task({ listAt: 0 })],
    ["a list with blanks around it is trimmed", task({ list: "  工作 " }), task({ list: "工作" })],
    ["a blank list reads as none", task({ list: "   " }), task({ list: null })],
    ["alertMode loud reads as gentle", { ...task(), alertMode: "loud" }, task()],
    ["durationMin 2000 reads as null", task({ durationMin: 2000 }), task()],
    ["leadMin -10 reads as 0", task({ leadMin: -10 }), task()],
    ["a place of blanks reads as null", task({ place: "  " }), task()],
    ["unknown keys are dropped", { ...task(), colour: "red", __proto__x: 1 }, task()],
    ["a weekly rule with a text weekday is refused", task({ recurrence: { freq: "weekly", weekdays: ["1"] } as never }), refusedTask],
    ["a weekly rule with no weekdays is accepted", task({ recurrence: { freq: "weekly", weekdays: [] } }), task({ recurrence: { freq: "weekly", weekdays: [] } })],
    ["an unknown freq is refused", task({ recurrence: { freq: "hourly" } as never }), refusedTask],
    ["a rule's extra keys are dropped", task({ recurrence: { freq: "everyNDays", n: 3, x: 1 } as never }), task({ recurrence: { freq: "everyNDays", n: 3 } })],
    ["a custom rule is rebuilt in key order", task({ recurrence: { end: { count: 2 }, interval: 1, unit: "day", freq: "custom", y: 0 } as never }), task({ recurrence: { freq: "custom", unit: "day", interval: 1, end: { count: 2 } } })],
    ["an invalid custom rule is refused", task({ recurrence: { freq: "custom", unit: "day", interval: 0 } }), refusedTask],
    // Numbers that could not be written back and read again.
    ["a createdAt beyond the Date range is refused", task({ createdAt: 8.64e15 + 1 }), refusedTask],
    ["a listAt beyond the Date range is refused", task({ listAt: -1e16 }), refusedTask],
    ["a deletedAt as text is refused", { ...task(), deletedAt: "yesterday" }, refusedTask],
    // Odd values that write back unchanged are kept; such a rule simply never matches.
    ["a fractional plannedAt is kept", task({ plannedAt: 1.5 }), task({ plannedAt: 1.5 })],
    ["everyNDays 0 is kept", task({ recurrence: { freq: "everyNDays", n: 0 } }), task({ recurrence: { freq: "everyNDays", n: 0 } })],
    ["everyNDays 2.5 is kept", task({ recurrence: { freq: "everyNDays", n: 2.5 } }), task({ recurrence: { freq: "everyNDays", n: 2.5 } })],
    ["monthlyDay 40 is kept", task({ recurrence: { freq: "monthlyDay", day: 40 } }), task({ recurrence: { freq: "monthlyDay", day: 40 } })],
    ["weekdays 0 and 8 are kept", task({ recurrence: { freq: "weekly", weekdays: [0, 8] } }), task({ recurrence: { freq: "weekly", weekdays: [0, 8] } })],
    ["a weekly rule with a null weekday is refused", task({ recurrence: { freq: "weekly", weekdays: [null] } as never }), refusedTask],
    ["everyNDays as text is refused", task({ recurrence: { freq: "everyNDays", n: "2" } as never }), refusedTask],
    // A record already in the written form is kept as parsed; every other is put in that form.
    ["a task as written is read as it is", task({ list: "工作", listAt: 7, durationMin: 30, place: "公司", leadMin: 15 }), task({ list: "工作", listAt: 7, durationMin: 30, place: "公司", leadMin: 15 })],
    ["an extra key among the written ones is dropped", { ...task(), colour: "red", leadMin: 0 }, task()],
    ["a deletedAt left out reads as null", { ...task(), deletedAt: undefined }, task()],
  ] as [string, Record<string, unknown>, unknown][])("task: %s", (_name, value, expected) => {
    // Compared as the file would hold them: the same keys in the same order.
    expect(JSON.stringify(read(value))).toBe(JSON.stringify(expected));
  });

  it("a task keeps the field order of the model", () => {
    const shuffled = Object.fromEntries(Object.entries(task()).reverse());
    expect(JSON.stringify(read(shuffled))).toBe(JSON.stringify(task()));
  });

  it.each([
    ["a task's plannedAt", { tasks: [task()] }, '"plannedAt":1772000000000', '"plannedAt":1e400', refusedTask],
    ["a rule's n", { tasks: [task({ recurrence: { freq: "everyNDays", n: 3 } })] }, '"n":3', '"n":1e400', refusedTask],
    ["a weekday", { tasks: [task({ recurrence: { freq: "weekly", weekdays: [3] } })] }, '"weekdays":[3]', '"weekdays":[-1e400]', refusedTask],
    ["an occurrence's snoozeCount", { tasks: [task()], occurrences: [occ()] }, '"snoozeCount":0', '"snoozeCount":1e400', refusedOcc],
  ] as [string, Record<string, unknown>, string, string, string][])(
    "%s that overflows to Infinity is refused rather than written as null",
    (_name, content, from, to, expected) => {
      const text = doc(content).replace(from, to);
      expect(text).toContain(to);
      expect(errorOf(text)).toBe(expected);
    },
  );

  it.each([
    ["completed without completedAt reads its plannedAt", { ...occ({ state: "completed" }), completedAt: undefined }, occ({ state: "completed", completedAt: 1_772_000_000_000 })],
    ["completedAt null on a completed instance reads its plannedAt", occ({ state: "completed" }), occ({ state: "completed", completedAt: 1_772_000_000_000 })],
    ["dateOnly missing reads as false", { ...occ(), dateOnly: undefined }, occ()],
    ["waveAlarmIds and snoozeCount missing read as empty and 0", { ...occ(), waveAlarmIds: undefined, snoozeCount: undefined }, occ({ waveAlarmIds: [] })],
    ["flags are kept when they are booleans", occ({ reminderCancelled: false, isNote: true }), occ({ reminderCancelled: false, isNote: true })],
    ["dateOnly null is refused", { ...occ(), dateOnly: null }, refusedOcc],
    ["isNote null is refused", { ...occ(), isNote: null }, refusedOcc],
    ["a waveAlarmIds list with a number is refused", { ...occ(), waveAlarmIds: [1] }, refusedOcc],
    ["an empty taskId is refused", occ({ taskId: "" }), refusedOcc],
    ["an unknown state is refused", { ...occ(), state: "done" }, refusedOcc],
    ["a fractional snoozeCount is kept", occ({ snoozeCount: 1.5 }), occ({ snoozeCount: 1.5 })],
    ["a negative snoozeCount is kept", occ({ snoozeCount: -1 }), occ({ snoozeCount: -1 })],
    ["a fractional alertAt is kept", occ({ alertAt: 1_772_000_000_000.5 }), occ({ alertAt: 1_772_000_000_000.5 })],
    ["a snoozeCount as text is refused", { ...occ(), snoozeCount: "1" }, refusedOcc],
    ["an alertAt beyond the Date range is refused", occ({ alertAt: 1e16 }), refusedOcc],
    ["an occurrence as written is read as it is", occ({ snoozeCount: 2, dateOnly: true, reminderCancelled: true, isNote: false }), occ({ snoozeCount: 2, dateOnly: true, reminderCancelled: true, isNote: false })],
    ["flags in the other order are put in order", { ...occ(), isNote: true, reminderCancelled: false }, occ({ reminderCancelled: false, isNote: true })],
    ["keys in another order are put in order", Object.fromEntries(Object.entries(occ({ isNote: true })).reverse()), occ({ isNote: true })],
    ["an extra key after the written ones is dropped", { ...occ({ isNote: true }), colour: "red" }, occ({ isNote: true })],
  ] as [string, Record<string, unknown>, unknown][])("occurrence: %s", (_name, value, expected) => {
    expect(JSON.stringify(readOcc(value))).toBe(JSON.stringify(expected));
  });
});

const state: AppState = {
  tasks: [task(), task({ id: "t2", deletedAt: 1_772_050_000_000, recurrence: { freq: "weekly", weekdays: [1, 5] } })],
  occurrences: [
    occ(),
    occ({ id: "o2", state: "completed", completedAt: 1_772_000_100_000, waveAlarmIds: [] }),
    occ({ id: "o3", taskId: "t2", state: "missed", waveAlarmIds: [] }),
  ],
  kv: [
    { key: "lists.order", value: '["工作"]' },
    { key: "sync.lastPull", value: "1" },
    { key: "device.name", value: "x" },
    { key: "aiSplit.on", value: "1" },
    { key: "analytics.id", value: "u" },
    { key: "sound.id", value: "bell" },
  ],
};

const sync: SyncState = {
  deviceId: "d-1",
  lastStamp: 1_772_000_000_005,
  tasks: IdMap.fromObject({ t1: { updatedAt: 1_772_000_000_001, updatedBy: "d-1" } }),
  occurrences: IdMap.fromObject({ o1: { updatedAt: 1_771_000_000_000, updatedBy: "" } }),
  tombstones: IdMap.fromObject({ gone: { deletedAt: 1_772_000_000_004, updatedBy: "phone" } }),
  outbox: [{ kind: "tombstone", id: "gone" }],
  seeded: true,
};

describe("writing documents", () => {
  it("a backup carries no device-local settings, in compact JSON with the keys in order", () => {
    const text = exportBackupText(state, 1_772_100_000_000);
    expect(text).not.toMatch(/\n|": | ,/);
    const root = JSON.parse(text);
    expect(Object.keys(root)).toEqual(["schemaVersion", "exportedAt", "deviceName", "tasks", "occurrences", "kv"]);
    expect(root.schemaVersion).toBe(2);
    expect(root.deviceName).toBe("Mac");
    expect(root.kv).toEqual([{ key: "lists.order", value: '["工作"]' }, { key: "sound.id", value: "bell" }]);
    expect(Object.keys(root.tasks[0])).toEqual(Object.keys(task()));
  });

  it("buildBackup copies the lists instead of sharing them", () => {
    const built = buildBackup(state.tasks, state.occurrences, state.kv, 1, "Mac");
    expect(built.tasks).not.toBe(state.tasks);
    expect(built.tasks).toEqual(state.tasks);
  });

  it("the store document keeps every setting and ends with the sync section", () => {
    const text = buildStoreDocument(state, sync, 1_772_100_000_000);
    const root = JSON.parse(text);
    expect(Object.keys(root)).toEqual(["schemaVersion", "exportedAt", "deviceName", "tasks", "occurrences", "kv", "sync"]);
    expect(root.kv).toEqual(state.kv);
    expect(root.sync).toEqual(JSON.parse(JSON.stringify(sync)));
    // The data file passes the backup validation, device-local keys included.
    const parsed = parseBackup(text);
    expect(parsed.ok && parsed.snapshot.kv).toEqual(state.kv);
  });
});

describe("readStoreDocument", () => {
  it("gives back the state and the sync section that were written", () => {
    const r = readStoreDocument(buildStoreDocument(state, sync, 1));
    expect(r.ok).toBe(true);
    if (!r.ok) return;
    expect(JSON.stringify(r.state)).toBe(JSON.stringify(state));
    expect(JSON.stringify(r.sync)).toBe(JSON.stringify(sync));
  });

  it.each([
    ["no sync key", doc(), null],
    ["a number", doc({ sync: 5 }), "invalid"],
    ["null", doc({ sync: null }), "invalid"],
    ["an empty device id", doc({ sync: { ...sync, deviceId: "" } }), "invalid"],
    ["a clock without updatedBy", doc({ sync: { ...sync, tasks: { t1: { updatedAt: 1 } } } }), "invalid"],
    ["a tombstone with a text time", doc({ sync: { ...sync, tombstones: { x: { deletedAt: "1", updatedBy: "" } } } }), "invalid"],
    ["an outbox entry of an unknown kind", doc({ sync: { ...sync, outbox: [{ kind: "list", id: "x" }] } }), "invalid"],
    ["a lastStamp beyond the Date range", doc({ sync: { ...sync, lastStamp: 1e16 } }), "invalid"],
  ] as [string, string, unknown][])("a sync section that is %s", (_name, text, expected) => {
    const r = readStoreDocument(text);
    expect(r.ok && r.sync).toEqual(expected);
  });

  it("keeps only the known keys of the sync section, and seeded only when exactly true", () => {
    const r = readStoreDocument(doc({ sync: { ...sync, extra: 1, seeded: "yes", outbox: [{ kind: "task", id: "t1", x: 2 }] } }));
    expect(r.ok && JSON.stringify(r.sync)).toBe(JSON.stringify({ ...sync, outbox: [{ kind: "task", id: "t1" }], seeded: false }));
  });

  it("a clock is written back with its two keys in order, whatever order or extras it was read with", () => {
    const text = doc({ sync: { ...sync, tasks: { t1: { updatedBy: "d-1", x: 0, updatedAt: 1_772_000_000_001 } }, occurrences: { o1: { updatedAt: 1_771_000_000_000, updatedBy: "", y: 1 } } } });
    const r = readStoreDocument(text);
    expect(r.ok && JSON.stringify(r.sync)).toBe(JSON.stringify(sync));
  });

  it("record ids that name object properties stay ordinary keys", () => {
    const text = doc({ sync: { ...sync, tasks: JSON.parse('{"__proto__":{"updatedAt":1,"updatedBy":""},"constructor":{"updatedAt":2,"updatedBy":""}}') } });
    const r = readStoreDocument(text);
    if (!r.ok || r.sync === null || r.sync === "invalid") throw new Error("not read");
    expect([...r.sync.tasks.keys()]).toEqual(["__proto__", "constructor"]);
    expect(r.sync.tasks.get("constructor")).toEqual({ updatedAt: 2, updatedBy: "" });
    expect(r.sync.occurrences.get("toString")).toBeUndefined();
  });

  it("a document the validation refuses is refused whole", () => {
    setLanguage("en");
    expect(readStoreDocument(doc({ tasks: [{}] }))).toEqual({ ok: false, error: "Corrupted backup: task #1 has invalid fields" });
    expect(readStoreDocument("")).toEqual({ ok: false, error: "The backup file isn't valid JSON" });
  });
});

describe("normalizeImport and backupToState", () => {
  it("pins both flags and empties the planned ids, leaving tasks and settings as they are", () => {
    const parsed = parseBackup(exportBackupText(state, 1));
    if (!parsed.ok) throw new Error(parsed.error);
    const imported = normalizeImport(parsed.snapshot);
    expect(imported.tasks).toEqual(parsed.snapshot.tasks);
    expect(imported.kv).toEqual(parsed.snapshot.kv);
    expect(imported.occurrences.map((o) => [o.waveAlarmIds, o.reminderCancelled, o.isNote])).toEqual([
      [[], false, false],
      [[], false, true], // completed with no planned ids: a note
      [[], true, false], // missed with no planned ids: its reminder no longer rings
    ]);
    expect(Object.keys(imported.occurrences[0]!)).toEqual(Object.keys(occ({ reminderCancelled: false, isNote: false })));
  });

  it("backupToState answers the snapshot's lists or the failure", () => {
    expect(backupToState(exportBackupText(state, 1))).toEqual({
      ok: true,
      state: { ...state, kv: state.kv.filter((e) => e.key === "lists.order" || e.key === "sound.id") },
    });
    expect(backupToState("[]").ok).toBe(false);
  });

  it("readBackup leaves a cancelled pick as null and validates a text", async () => {
    expect(await readBackup(async () => null)).toBeNull();
    expect(await readBackup(async () => "{}")).toEqual({ ok: false, error: "备份格式错误：缺少 schemaVersion" });
  });
});

describe("backupSummary", () => {
  const written = (s: AppState): BackupDocument => {
    const r = parseBackup(exportBackupText(s, new Date(2026, 2, 1, 16, 30).getTime()));
    if (!r.ok) throw new Error(r.error);
    return r.snapshot;
  };

  it("English: this Mac, one live task whose occurrences are all done", () => {
    setLanguage("en");
    const one = written({ tasks: [task()], occurrences: [occ({ state: "completed", completedAt: 5 })], kv: [] });
    const line = backupSummary(one);
    expect(line).toMatch(/^From \u201cMac\u201d, exported .+\. 1 task, 0 not done\.$/);
  });

  it("counts open occurrences of live tasks only, with plural tasks", () => {
    setLanguage("en");
    const s: AppState = {
      tasks: [task(), task({ id: "t2" }), task({ id: "t3", deletedAt: 1 })],
      occurrences: [
        occ({ id: "a", state: "scheduled" }),
        occ({ id: "b", state: "snoozed" }),
        occ({ id: "c", taskId: "t2", state: "missed" }),
        occ({ id: "d", taskId: "t2", state: "noted" }),
        occ({ id: "e", taskId: "t2", state: "skipped" }),
        occ({ id: "f", taskId: "t3", state: "scheduled" }),
      ],
      kv: [],
    };
    expect(backupSummary(written(s))).toMatch(/\. 2 tasks, 4 not done\.$/);
  });

  it("Chinese, from an unknown device, with a 24-hour time", () => {
    setLanguage("zh");
    const document: BackupDocument = { ...written({ tasks: [task()], occurrences: [occ()], kv: [] }), deviceName: "" };
    expect(backupSummary(document)).toBe(`来自「未知设备」，导出于 2026/3/1 16:30；共 1 件任务，其中 1 件未完成。`);
  });

  it("English time follows the region's date order and the clock preference", () => {
    setLanguage("en");
    const document = written({ tasks: [], occurrences: [], kv: [] });
    setRegion("US");
    set24HourClock(false);
    expect(backupSummary(document)).toMatch(/exported 3\/1\/2026, 4:30\s?PM\. 0 tasks/);
    setRegion("GB");
    set24HourClock(true);
    expect(backupSummary(document)).toMatch(/exported 01\/03\/2026, 16:30\. 0 tasks/);
  });
});
