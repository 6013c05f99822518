import { afterEach, describe, expect, it } from "vitest";
import { setLanguage } from "../locale";
import {
  addList,
  addListName,
  assignList,
  countListTasks,
  deleteList,
  listErrorText,
  listNamesOf,
  mergeListOrder,
  moveList,
  normalizeListName,
  parseListOrder,
  renameList,
  renameListName,
  reorderListName,
  validateListName,
} from "./lists";
import { getKv, type AppState, type Task } from "./model";

afterEach(() => setLanguage("zh"));

function task(id: string, list: string | null, deletedAt: number | null = null): Task {
  return {
    id,
    title: `title ${id}`,
    rawInput: "",
    plannedAt: 0,
    recurrence: null,
    alertMode: "gentle",
    createdAt: 0,
    deletedAt,
    list,
    listAt: 0,
    durationMin: null,
    place: null,
    leadMin: 0,
  };
}

function withOrder(names: string[], tasks: Task[] = []): AppState {
  return { tasks, occurrences: [], kv: [{ key: "lists.order", value: JSON.stringify(names) }] };
}

const twenty = Array.from({ length: 20 }, (_, i) => `List ${i}`);

describe("list names", () => {
  it.each([
    ["  ##Work   Trip ", "Work Trip"],
    ["＃读书", "读书"],
    ["#", null],
    ["a".repeat(21), null],
    ["😀".repeat(20), "😀".repeat(20)],
  ])("normalizeListName(%j) = %j", (raw, expected) => {
    expect(normalizeListName(raw)).toBe(expected);
  });

  it.each([
    ["#＃", { ok: false, error: "empty" }],
    ["x".repeat(25), { ok: false, error: "too-long" }],
    [" Home ", { ok: true, name: "Home" }],
  ])("validateListName(%j)", (raw, expected) => {
    expect(validateListName(raw)).toEqual(expected);
  });

  it.each([
    [null, []],
    ["", []],
    ["not json", []],
    ['{"a":1}', []],
    ['["Work", 3, "work", "#Home", "   ", null]', ["Work", "Home"]],
  ])("parseListOrder(%j)", (text, expected) => {
    expect(parseListOrder(text)).toEqual(expected);
  });

  it("puts names only tasks use after the order, Chinese by pinyin, skipping case twins and nulls", () => {
    expect(mergeListOrder(["Work"], ["中文", null, "work", "阿姨", "北京", "阿姨"])).toEqual(["Work", "阿姨", "北京", "中文"]);
  });

  it.each([
    ["zh", ["分类名不能为空", "分类名最多 20 个字", "已经有这个分类了", "最多 20 个分类"]],
    ["en", ["List name can’t be empty", "List names can be up to 20 characters", "That list already exists", "You can have up to 20 lists"]],
  ] as const)("listErrorText in %s", (lang, texts) => {
    setLanguage(lang);
    expect(["empty", "too-long", "duplicate", "limit"].map(listErrorText)).toEqual(texts);
  });

  it.each<[string, string[], string, unknown]>([
    ["a 21st list", twenty, "New", { ok: false, error: "limit" }],
    ["a case twin", ["Work"], "work", { ok: false, error: "duplicate" }],
    ["a fresh name", ["Work"], "Home", { ok: true, name: "Home", order: ["Work", "Home"] }],
  ])("addListName refuses or takes %s", (_, names, raw, expected) => {
    expect(addListName(names, names, raw)).toEqual(expected);
  });

  it.each<[string, string, unknown]>([
    ["work", "Work", { ok: true, name: "Work", order: ["Work", "Home"], taskIds: ["t1"] }],
    ["Home", "work", { ok: false, error: "duplicate" }],
  ])("renameListName(%j -> %j)", (from, to, expected) => {
    expect(renameListName(["work", "Home"], ["work", "Home"], [task("t1", "work"), task("t2", "Home")], from, to)).toEqual(expected);
  });

  it.each<[number, number, string[]]>([
    [0, 2, ["B", "C", "A"]],
    [2, 0, ["C", "A", "B"]],
    [1, 1, ["A", "B", "C"]],
    [0, 3, ["A", "B", "C"]],
  ])("reorderListName takes out first, then inserts at the target: %i -> %i", (from, to, expected) => {
    expect(reorderListName(["A", "B", "C"], [], from, to)).toEqual(expected);
  });
});

describe("lists on the state", () => {
  it("a list used only by a task follows the ordered names and moving it writes it into the order", () => {
    const s = withOrder(["Work"], [task("t", "Garden")]);
    expect(listNamesOf(s)).toEqual(["Work", "Garden"]);
    expect(getKv(moveList(s, "Garden", -1), "lists.order")).toBe('["Garden","Work"]');
  });

  it("deleting a list with three live tasks answers 3 and leaves them without list, listAt set", () => {
    const s = withOrder(["Work"], [task("a", "Work"), task("b", "work"), task("c", "Work"), task("d", "Work", 5)]);
    const { state, count } = deleteList(s, "Work", 100);
    expect(count).toBe(3);
    expect(state.tasks.map((t) => [t.list, t.listAt])).toEqual([
      [null, 100],
      [null, 100],
      [null, 100],
      ["Work", 0],
    ]);
    expect(countListTasks(s, "WORK")).toBe(3);
  });

  it("renaming writes the new spelling to the order and to the tasks", () => {
    const result = renameList(withOrder(["work"], [task("a", "work")]), "WORK", "Work", 7);
    expect(result.ok && [getKv(result.state, "lists.order"), result.state.tasks[0]?.list, result.state.tasks[0]?.listAt]).toEqual(['["Work"]', "Work", 7]);
  });

  it("addList answers the error text when the limit is reached", () => {
    setLanguage("en");
    expect(addList(withOrder(twenty), "Another")).toEqual({ ok: false, error: "You can have up to 20 lists" });
  });

  it.each<[string, AppState, string | null, unknown]>([
    ["a known name in the stored spelling", withOrder(["Work"], [task("t", null)]), "WORK", { list: "Work", order: '["Work"]' }],
    ["a new name, appended to the order", withOrder(["Work"], [task("t", null)]), "Home", { list: "Home", order: '["Work","Home"]' }],
    ["null, never appended", withOrder(["Work"], [task("t", "Work")]), null, { list: null, order: '["Work"]' }],
  ])("assignList files %s", (_, s, name, expected) => {
    const result = assignList(s, "t", name, 9);
    expect(result.ok && { list: result.state.tasks[0]?.list, order: getKv(result.state, "lists.order") }).toEqual(expected);
  });

  it("assignList refuses a 21st list like any other way of adding one", () => {
    const result = assignList(withOrder(twenty, [task("t", null)]), "t", "Overflow", 9);
    expect(result.ok).toBe(false);
  });

  it("assignList to the list the task already has changes nothing", () => {
    const s = withOrder(["Work"], [task("t", "Work")]);
    const result = assignList(s, "t", "Work", 9);
    expect(result.ok && result.state).toBe(s);
  });
});
