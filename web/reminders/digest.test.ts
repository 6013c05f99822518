import { afterEach, describe, expect, it } from "vitest";
import { localTime } from "../core/days";
import { setLanguage } from "../locale";
import { digestContent, digestDays, digestRequests } from "./digest";
import { digestNotifId } from "./ids";
import { at, dateOnlyOcc, occ, state, task } from "./test-fixtures";

afterEach(() => setLanguage("zh"));

const T = at(8);

describe("digestContent", () => {
  it.each([
    ["en", ["Milk"], "1 thing today", "Milk"],
    ["en", ["A", "B"], "2 things today", "A, B"],
    ["en", ["A", "B", "C"], "3 things today", "A, B, C"],
    ["en", ["A", "B", "C", "D"], "4 things today", "A, B, C and 1 more"],
    ["zh", ["买菜"], "今天有 1 件事", "买菜"],
    ["zh", ["甲", "乙", "丙", "丁"], "今天有 4 件事", "甲、乙、丙 等 4 件"],
    ["zh", ["甲", "乙", "丙", "丁", "戊"], "今天有 5 件事", "甲、乙、丙 等 5 件"],
  ] as const)("%s %j", (lang, titles, title, body) => {
    setLanguage(lang);
    expect(digestContent(titles)).toEqual({ title, body });
  });
});

describe("digestDays", () => {
  const days = (n: number) => Array.from({ length: n }, (_, i) => i + 1);

  it("keeps the seven earliest days that have items, however far apart", () => {
    const offsets = [30, ...days(7)];
    const tasks = offsets.map((d) => task(`t${d}`));
    const occurrences = offsets.map((d) => dateOnlyOcc(`o${d}`, `t${d}`, d));
    expect(digestDays(occurrences, tasks, T).map((d) => d.at)).toEqual(days(7).map((d) => at(9, 0, d)));
  });

  it("gathers one day's items into one digest in creation order, ties by id", () => {
    setLanguage("en");
    const tasks = [
      task("b", { createdAt: 5, title: "B" }),
      task("a", { createdAt: 5, title: "A" }),
      task("Z", { createdAt: 5, title: "Upper" }), // "Z" sorts before "a" by code unit
      task("c", { createdAt: 1, title: "C" }),
    ];
    const occurrences = tasks.map((t, i) => dateOnlyOcc(`o${i}`, t.id, 1));
    expect(digestDays(occurrences, tasks, T)).toEqual([
      { at: at(9, 0, 1), title: "4 things today", body: "C, Upper, A and 1 more" },
    ]);
  });

  it("counts a task twice when it has two items on one day", () => {
    setLanguage("en");
    const occurrences = [dateOnlyOcc("o1", "t1", 1), dateOnlyOcc("o2", "t1", 1, { alertAt: at(22, 0, 1) })];
    expect(digestDays(occurrences, [task("t1", { title: "Pay" })], T)).toEqual([
      { at: at(9, 0, 1), title: "2 things today", body: "Pay, Pay" },
    ]);
  });

  it("takes only scheduled date-only items of the given tasks", () => {
    const occurrences = [
      dateOnlyOcc("o-snoozed", "t1", 1, { state: "snoozed" }),
      dateOnlyOcc("o-done", "t1", 1, { state: "completed" }),
      dateOnlyOcc("o-missing", "nobody", 1),
      occ("o-timed", "t1", at(10, 0, 1)),
    ];
    expect(digestDays(occurrences, [task("t1")], T)).toEqual([]);
  });

  it.each([
    ["before 09:00", at(8, 59), 1],
    ["at 09:00", at(9), 0],
    ["after 09:00", at(9, 30), 0],
  ])("plans today's digest only %s", (_name, now, count) => {
    expect(digestDays([dateOnlyOcc("o1", "t1", 0)], [task("t1")], now)).toHaveLength(count);
  });

  // Local calendar days around the spring and autumn clock changes of New York and Berlin: an
  // item stored late in the evening still belongs to its own day's 09:00.
  it.each([
    [2025, 2, 8],
    [2025, 2, 9],
    [2025, 2, 30],
    [2025, 9, 26],
    [2025, 10, 2],
  ])("files a late-evening item of %i-%i-%i under that day's 09:00", (y, m, d) => {
    const o = occ("o1", "t1", localTime(y, m, d, 23, 30), { dateOnly: true });
    expect(digestDays([o], [task("t1")], localTime(y, m, d - 1, 12)).map((day) => day.at)).toEqual([localTime(y, m, d, 9)]);
  });
});

describe("digestRequests", () => {
  it("makes a request without buttons under the digest's own id", () => {
    setLanguage("en");
    const s = state([task("t1", { title: "Milk" })], [dateOnlyOcc("o1", "t1", 1)], [{ key: "sound.id", value: "morning" }]);
    const [request] = digestRequests(s, T);
    expect(JSON.stringify(request)).toBe(
      JSON.stringify({
        id: digestNotifId(at(9, 0, 1), "1 thing today", "Milk"),
        occId: "day-digest",
        title: "1 thing today",
        body: "Milk",
        fireAt: at(9, 0, 1),
        timeSensitive: true,
        sound: "mirelo_morning.caf",
        actions: false,
      }),
    );
    expect(digestRequests(s, T, "default")[0]?.sound).toBeNull();
  });

  it("leaves out deleted tasks", () => {
    const s = state([task("t1", { deletedAt: 1 })], [dateOnlyOcc("o1", "t1", 1)]);
    expect(digestRequests(s, T)).toEqual([]);
  });

  it("changes its id when a title changes and keeps it when nothing visible does", () => {
    const base = state([task("t1", { title: "Milk" }), task("t2", { title: "Eggs" })], [dateOnlyOcc("o1", "t1", 1), dateOnlyOcc("o2", "t2", 1)]);
    const id = digestRequests(base, T)[0]?.id;
    const renamed = { ...base, tasks: [task("t1", { title: "Milk!" }), base.tasks[1]!] };
    const touched = { ...base, tasks: [task("t1", { title: "Milk", rawInput: "milk tomorrow", list: "Home" }), base.tasks[1]!] };
    expect(digestRequests(renamed, T)[0]?.id).not.toBe(id);
    expect(digestRequests(touched, T)[0]?.id).toBe(id);
    expect(digestRequests(base, T - 60_000)[0]?.id).toBe(id);
  });

  it("drops a day due within the last second without bringing in an eighth", () => {
    const offsets = [0, 1, 2, 3, 4, 5, 6, 7];
    const s = state(offsets.map((d) => task(`t${d}`)), offsets.map((d) => dateOnlyOcc(`o${d}`, `t${d}`, d)));
    const now = at(9) - 1000;
    expect(digestRequests(s, now).map((r) => r.fireAt)).toEqual(offsets.slice(1, 7).map((d) => at(9, 0, d)));
    expect(digestRequests(s, now - 1).map((r) => r.fireAt)).toEqual(offsets.slice(0, 7).map((d) => at(9, 0, d)));
  });
});
