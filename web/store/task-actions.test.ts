import { afterEach, describe, expect, it } from "vitest";
import { listNamesOf } from "../core/lists";
import type { AppState } from "../core/model";
import { setLanguage, type UiLanguage } from "../locale";
import { occ, task } from "../reminders/test-fixtures";
import { createTaskActions, taskOfOccurrence } from "./task-actions";
import { loadedStore, savedFile } from "./test-harness";

afterEach(() => setLanguage("zh"));

/** A store with no data file whose clock stands at 15:30 local time on a fixed day. */
async function setup(fileText: string | null = null) {
  const { h, store } = await loadedStore(fileText);
  h.time.t = new Date(2026, 11, 16, 15, 30).getTime();
  const actions = createTaskActions(store, () => h.time.t);
  const notices = () => store.getSnapshot().notices.map((n) => [n.kind, n.text]);
  const titles = () => (store.currentState()?.tasks ?? []).map((t) => [t.title, t.alertMode, new Date(t.plannedAt).getHours()]);
  return { h, store, actions, notices, titles };
}

describe("creating from one line", () => {
  it.each<[UiLanguage, string]>([
    ["zh", "有 1 条时间已过去，没建"],
    ["en", "1 reminder was skipped: its time has passed"],
  ])("a split line with a piece already past makes the others and says how many were skipped (%s)", async (lang, skipped) => {
    setLanguage(lang);
    const { actions, notices, titles } = await setup();
    await expect(actions.createTaskAction("today call mom at 3, 4 and 5pm", "gentle")).resolves.toBe(true);
    expect(titles()).toEqual([
      ["call mom", "gentle", 16],
      ["call mom", "gentle", 17],
    ]);
    expect(notices()).toEqual([["info", skipped]]);
  });

  it("a split line whose every piece has passed makes nothing and fails with the passed text", async () => {
    setLanguage("en");
    const { h, actions, notices, titles } = await setup();
    const writes = h.written.length;
    await expect(actions.createTaskAction("today call mom at 1 and 2pm", "gentle")).resolves.toBe(false);
    expect(titles()).toEqual([]);
    expect(h.written.length).toBe(writes);
    expect(notices()).toEqual([["error", "That time has already passed"]]);
  });

  it("a split is one run: the pieces go into the list given and are saved in one write", async () => {
    const { h, actions, store } = await setup();
    const writes = h.written.length;
    await actions.createTaskAction("call mom at 4 and 5pm", "strong", "Family");
    expect(store.currentState()?.tasks.map((t) => [t.list, t.alertMode])).toEqual([
      ["Family", "strong"],
      ["Family", "strong"],
    ]);
    expect(h.written.length).toBe(writes + 1);
  });

  it("a piece refused part-way takes back the reminders the earlier pieces scheduled, and saves none", async () => {
    const { h, actions, titles } = await setup();
    const writes = h.written.length;
    const scheduled: string[] = [];
    const cancelled: string[][] = [];
    h.deps.notifier.schedule = async (list) => {
      if (scheduled.length > 0) throw new Error("通知服务不可用");
      scheduled.push(...list.map((r) => r.occId));
      return [];
    };
    h.deps.notifier.cancelOcc = async (ids) => {
      cancelled.push(ids);
    };
    await expect(actions.createTaskAction("call mom at 4 and 5pm", "gentle")).resolves.toBe(false);
    expect(cancelled).toEqual([scheduled]);
    expect(titles()).toEqual([]);
    expect(h.written.length).toBe(writes);
  });

  it.each<[string, "strong" | "gentle", string[][]]>([
    ["a date-only line in strong mode is made gentle and says so", "strong", [["info", "只有日期的事不能设强提醒，先选个时刻"]]],
    ["the same line in gentle mode says nothing", "gentle", []],
  ])("%s", async (_name, mode, expected) => {
    const { actions, notices, titles } = await setup();
    await expect(actions.createTaskAction("明天交报告", mode)).resolves.toBe(true);
    expect(titles().map(([, alert]) => alert)).toEqual(["gentle"]);
    expect(notices()).toEqual(expected);
  });

  it("a refused line shows the operation's text and no date-only notice", async () => {
    const { actions, notices } = await setup();
    await expect(actions.createTaskAction("   ", "strong")).resolves.toBe(false);
    expect(notices()).toEqual([["error", "写点内容再记"]]);
  });
});

describe("editing", () => {
  const state: AppState = { tasks: [task("t1", { title: "开会" })], occurrences: [occ("o1", "t1", new Date(2026, 11, 17, 9).getTime())], kv: [] };

  it("a full edit to a date without a time in strong mode shows the notice after the save", async () => {
    const { actions, notices, store } = await setup(savedFile(state));
    const day = new Date(2026, 11, 18).getTime();
    const edit = { title: "开会", fireAt: day, recurrence: null, dateOnly: true, alertMode: "strong" as const };
    await expect(actions.editTaskAction("o1", edit)).resolves.toBe(true);
    expect(store.currentState()?.tasks[0]?.alertMode).toBe("gentle");
    expect(notices()).toEqual([["info", "只有日期的事不能设强提醒，先选个时刻"]]);
  });

  it.each<[UiLanguage, string]>([
    ["zh", "任务不存在"],
    ["en", "Task not found"],
  ])("a content edit of an occurrence deleted meanwhile fails with the missing text (%s)", async (lang, text) => {
    setLanguage(lang);
    const { actions, notices } = await setup(savedFile(state));
    await expect(actions.editContentAction("gone", "新标题", null, null)).resolves.toBe(false);
    expect(notices()).toEqual([["error", text]]);
  });

  it("a content edit changes title, list and place", async () => {
    const { actions, store } = await setup(savedFile(state));
    await expect(actions.editContentAction("o1", "周会", "工作", "3楼")).resolves.toBe(true);
    const t = store.currentState()?.tasks[0];
    expect([t?.title, t?.list, t?.place]).toEqual(["周会", "工作", "3楼"]);
  });

  it("taskOfOccurrence finds the occurrence's task, and nothing for an unknown occurrence or a missing task", () => {
    const orphan: AppState = { ...state, occurrences: [...state.occurrences, occ("o2", "nobody", 0)] };
    expect(taskOfOccurrence(orphan, "o1")?.id).toBe("t1");
    expect(taskOfOccurrence(orphan, "o2")).toBeUndefined();
    expect(taskOfOccurrence(orphan, "zz")).toBeUndefined();
  });
});

describe("a new list", () => {
  it("is added once; a name refused by the list rules fails with their text", async () => {
    const { actions, notices, store } = await setup();
    await expect(actions.createListAction("工作")).resolves.toBe(true);
    await expect(actions.createListAction("工作")).resolves.toBe(false);
    expect(listNamesOf(store.currentState() as AppState)).toEqual(["工作"]);
    expect(notices()).toEqual([["error", "已经有这个分类了"]]);
  });
});
