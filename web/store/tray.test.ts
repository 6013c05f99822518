import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { AppState } from "../core/model";
import { set24HourClock, setLanguage } from "../locale";
import { at, occ, task } from "../reminders/test-fixtures";
import { harness } from "./test-harness";
import { createAppStore } from "./store";
import { createTrayRefresher, trayLines } from "./tray";

const now = at(8);

function state(occurrences: AppState["occurrences"], titles: Record<string, string> = {}): AppState {
  const ids = [...new Set(occurrences.map((o) => o.taskId))];
  return { tasks: ids.map((id) => task(id, { title: titles[id] ?? `title ${id}` })), occurrences, kv: [] };
}

function todayItems(n: number): AppState["occurrences"] {
  return Array.from({ length: n }, (_, i) => occ(`o${i}`, `t${i}`, at(9, i)));
}

beforeEach(() => {
  setLanguage("en");
  set24HourClock(false);
});

describe("trayLines", () => {
  it.each([
    {
      name: "no today items and two overdue: count 0, only the overdue line",
      occurrences: [occ("a", "ta", at(7, 0, -1), { state: "missed" }), occ("b", "tb", at(6), { state: "missed" })],
      count: 0,
      lines: ["2 overdue"],
    },
    {
      name: "a date-only item shows All day, a timed one its clock time",
      occurrences: [occ("a", "ta", at(0), { dateOnly: true }), occ("b", "tb", at(15, 5))],
      count: 2,
      lines: ["3:05 PM  title tb", "All day  title ta"],
    },
    {
      name: "passed but not expired today items still count; tomorrow, done and notes do not",
      occurrences: [
        occ("a", "ta", at(7)),
        occ("b", "tb", at(9, 0, 1)),
        occ("c", "tc", at(10), { state: "completed", completedAt: at(7) }),
        occ("d", "td", at(11), { state: "noted" }),
        occ("e", "te", at(23, 59), { state: "snoozed" }),
      ],
      count: 2,
      lines: ["7:00 AM  title ta", "11:59 PM  title te"],
    },
  ])("$name", ({ occurrences, count, lines }) => {
    expect(trayLines(state(occurrences), now)).toEqual({ count, lines });
  });

  it("shows twelve today items and sums up the rest; the count is all of them", () => {
    const { count, lines } = trayLines(state(todayItems(15)), now);
    expect(count).toBe(15);
    expect(lines).toHaveLength(13);
    expect(lines[11]).toBe("9:11 AM  title t11");
    expect(lines[12]).toBe("…and 3 more");
  });

  it("writes Chinese lines with the 24-hour clock", () => {
    setLanguage("zh");
    const s = state([occ("a", "ta", at(6), { state: "missed" }), occ("b", "tb", at(15, 5)), occ("c", "tc", at(0), { dateOnly: true })]);
    expect(trayLines(s, now).lines).toEqual(["过期 1 件", "15:05  title tb", "全天  title tc"]);
    expect(trayLines(state(todayItems(13)), now).lines.at(-1)).toBe("…还有 1 件");
  });
});

describe("refreshTray", () => {
  afterEach(() => vi.restoreAllMocks());

  it("sends only changed lines, and sends again after a refused send", async () => {
    const sent: [number, string[]][] = [];
    let refuse = false;
    const log = vi.fn();
    const tray = createTrayRefresher(async (count, items) => {
      if (refuse) throw "Tray icon not found";
      sent.push([count, items]);
    }, log);
    const one = state([occ("a", "ta", at(9))]);
    await tray.refreshTray(one, now);
    await tray.refreshTray(state([occ("a", "ta", at(9))]), now);
    expect(sent).toEqual([[1, ["9:00 AM  title ta"]]]);
    expect(tray.lastTrayKey()).toBe(JSON.stringify([1, ["9:00 AM  title ta"]]));

    refuse = true;
    const two = state(todayItems(2));
    await tray.refreshTray(two, now);
    expect(log).toHaveBeenCalledWith("[tray]", "Tray icon not found");
    expect(tray.lastTrayKey()).toBe(JSON.stringify([1, ["9:00 AM  title ta"]]));
    refuse = false;
    await tray.refreshTray(two, now);
    expect(sent).toHaveLength(2);
  });

  it.each([
    ["a data file that cannot be read", "{not json"],
    ["no data file", null],
  ])("leaves the Loading lines at load with %s", async (_name, text) => {
    const h = harness(text);
    const store = createAppStore(h.deps);
    const sent: [number, string[]][] = [];
    const tray = createTrayRefresher(async (count, items) => void sent.push([count, items]), vi.fn());
    store.connect({ refreshTray: tray.refreshTray });
    await store.loadStore();
    expect(sent).toEqual([[0, []]]);
  });

  it("follows every save, whether or not the file was rewritten", async () => {
    const h = harness(null);
    const store = createAppStore(h.deps);
    const refreshTray = vi.fn();
    store.connect({ refreshTray });
    await store.loadStore();
    const s = state([occ("a", "ta", at(9))]);
    await store.queue(() => store.persistState(s));
    await store.queue(() => store.persistState(s));
    expect(h.written).toHaveLength(1);
    expect(refreshTray).toHaveBeenCalledTimes(3);
    expect(refreshTray.mock.calls[2]?.[0]).toBe(s);
  });
});
