// @vitest-environment jsdom
import { act } from "react";
import { createRoot, type Root } from "react-dom/client";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { View, ViewCounts } from "../../core/views";
import { setLanguage, type UiLanguage } from "../../locale";
import type { SyncStatusLine } from "../format/sync-status";
import { dragThresholdPx } from "./drag";
import { SidebarView, tooltipDelayMs, type SidebarProps } from "./Sidebar";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

const pitch = 36;
const counts: ViewCounts = { all: 7, today: 2, overdue: 3, notes: 1, byList: { 工作: 4, Home: 0, Trips: 2 } };

let root: Root | null = null;
let container: HTMLDivElement;

interface Setup {
  props: SidebarProps & { sync: SyncStatusLine };
  rerender(patch: Partial<SidebarProps & { sync: SyncStatusLine }>): void;
}

function mount(patch: Partial<SidebarProps & { sync: SyncStatusLine }> = {}): Setup {
  const props: SidebarProps & { sync: SyncStatusLine } = {
    view: { kind: "all" },
    counts,
    listNames: ["工作", "Home", "Trips"],
    collapsed: false,
    settingsOpen: false,
    sync: { ok: true, text: "今天 09:30 已同步" },
    onView: vi.fn(),
    onToggle: vi.fn(),
    onSettings: vi.fn(),
    onAddList: vi.fn(async () => true),
    onRenameList: vi.fn(async () => true),
    onDeleteList: vi.fn(async () => true),
    onMoveList: vi.fn(async () => true),
    onReorderList: vi.fn(async () => true),
    ...patch,
  };
  container = document.createElement("div");
  container.className = "app";
  document.body.appendChild(container);
  root = createRoot(container);
  act(() => root!.render(<SidebarView {...props} />));
  const setup: Setup = {
    props,
    rerender(next) {
      Object.assign(props, next);
      act(() => root!.render(<SidebarView {...props} />));
    },
  };
  return setup;
}

// jsdom lays nothing out: list rows get boxes one pitch apart, in document order.
beforeEach(() => {
  vi.spyOn(Element.prototype, "getBoundingClientRect").mockImplementation(function (this: Element) {
    const rows = [...document.querySelectorAll(".nav-lists > .nav-item")];
    const i = rows.indexOf(this);
    const top = i < 0 ? (this.classList.contains("nav-lists") ? 100 : 0) : 100 + i * pitch;
    return { top, bottom: top + 34, left: 0, right: 200, width: 200, height: i < 0 ? 0 : 34, x: 0, y: top, toJSON: () => ({}) } as DOMRect;
  });
  setLanguage("zh");
});
afterEach(() => {
  act(() => root?.unmount());
  root = null;
  container.remove();
  vi.restoreAllMocks();
  vi.useRealTimers();
});

const q = <T extends Element = HTMLElement>(sel: string) => container.querySelector<T>(sel);
const entry = (key: string) => [...container.querySelectorAll<HTMLElement>("[data-nav-key]")].find((el) => el.dataset.navKey === key)!;
const click = (el: Element) => act(() => (el as HTMLElement).click());
const pointer = (target: EventTarget, type: string, y: number, button = 0) =>
  act(() => {
    const e = new MouseEvent(type, { bubbles: true, cancelable: true, clientY: y, button });
    target.dispatchEvent(e);
  });
const keyOn = (target: EventTarget, key: string, init: KeyboardEventInit = {}) =>
  act(() => {
    target.dispatchEvent(new KeyboardEvent("keydown", { key, bubbles: true, cancelable: true, ...init }));
  });
const rowTop = (i: number) => 100 + i * pitch + 10;

/** Presses list `from`, moves by `dy` and releases, then clicks as the browser does after a press. */
function dragList(from: number, dy: number, release = true) {
  const el = entry(`list:${["工作", "Home", "Trips"][from]}`);
  pointer(el, "pointerdown", rowTop(from));
  pointer(window, "pointermove", rowTop(from) + dy / 2);
  pointer(window, "pointermove", rowTop(from) + dy);
  if (!release) return el;
  pointer(window, "pointerup", rowTop(from) + dy);
  click(el);
  return el;
}

describe("entries", () => {
  it("shows the five views in order with their counts; the overdue count as a pill, none for done", () => {
    mount();
    const keys = [...container.querySelectorAll<HTMLElement>(".nav:not(.nav-lists) > [data-nav-key]")].map((el) => [
      el.dataset.navKey,
      el.querySelector(".nav-label")?.textContent,
      el.querySelector(".nav-count")?.textContent ?? null,
      el.querySelector(".nav-alert")?.textContent ?? null,
    ]);
    expect(keys).toEqual([
      ["all", "全部待办", "7", null],
      ["today", "今天", "2", null],
      ["overdue", "过期", null, "3"],
      ["notes", "记录", "1", null],
      ["done", "已完成", null, null],
    ]);
    expect(entry("list:工作").querySelector(".nav-count")?.textContent).toBe("4");
    expect(entry("list:Home").querySelector(".nav-count")).toBeNull();
  });

  it("shows no overdue pill or dot at 0", () => {
    mount({ counts: { ...counts, overdue: 0 } });
    expect(entry("overdue").querySelector(".nav-alert, .nav-dot")).toBeNull();
  });

  it("marks the current view; with the settings page open nothing is current and there is no highlight", () => {
    const s = mount({ view: { kind: "list", name: "Home" } });
    expect(entry("list:Home").classList.contains("on")).toBe(true);
    expect(entry("list:Home").getAttribute("aria-current")).toBe("page");
    expect(q(".side-sel")).not.toBeNull();
    s.rerender({ settingsOpen: true });
    expect(container.querySelectorAll(".nav-item.on")).toHaveLength(0);
    expect(q(".side-sel")).toBeNull();
    expect(q(".side-btn.on[aria-label='设置']")).not.toBeNull();
  });

  it("a click chooses the view", () => {
    const s = mount();
    click(entry("today"));
    click(entry("list:Trips"));
    expect(s.props.onView).toHaveBeenNthCalledWith(1, { kind: "today" });
    expect(s.props.onView).toHaveBeenNthCalledWith(2, { kind: "list", name: "Trips" });
  });

  it.each<[UiLanguage, string, string]>([
    ["zh", "设置（Ctrl+,）", "收起侧栏（Ctrl+\\）"],
    ["en", "Settings (Ctrl+,)", "Hide Sidebar (Ctrl+\\)"],
  ])("footer buttons in %s", (lang, settingsTitle, collapseTitle) => {
    setLanguage(lang);
    const s = mount();
    const [settings, toggle] = [...container.querySelectorAll<HTMLButtonElement>(".side-foot .side-btn")];
    expect(settings!.title).toBe(settingsTitle);
    expect(toggle!.title).toBe(collapseTitle);
    click(settings!);
    click(toggle!);
    expect(s.props.onSettings).toHaveBeenCalledTimes(1);
    expect(s.props.onToggle).toHaveBeenCalledTimes(1);
  });
});

describe("sync status footer", () => {
  it.each<[SyncStatusLine, boolean]>([
    [{ ok: true, text: "今天 09:30 已同步" }, false],
    [{ ok: false, text: "没有登录同步服务器，同步已暂停" }, true],
  ])("%o", (sync, bad) => {
    mount({ sync });
    const status = q(".side-status")!;
    expect(q(".side-sync")!.textContent).toBe(sync.text);
    expect(status.title).toBe(sync.text);
    expect(status.classList.contains("bad")).toBe(bad);
    expect(status.querySelectorAll("svg")).toHaveLength(1);
  });
});

describe("collapsed", () => {
  it("shows a list's first character and explains an entry after 400 ms, with its count", () => {
    vi.useFakeTimers();
    mount({ collapsed: true });
    expect(entry("list:工作").querySelector(".hash-initial")?.textContent).toBe("工");
    act(() => entry("overdue").dispatchEvent(new MouseEvent("pointerover", { bubbles: true })));
    act(() => vi.advanceTimersByTime(tooltipDelayMs - 1));
    expect(document.querySelector(".side-tip")).toBeNull();
    act(() => vi.advanceTimersByTime(1));
    expect(document.querySelector("[role=tooltip]")?.textContent).toBe("过期  3 件");
    act(() => entry("overdue").dispatchEvent(new MouseEvent("pointerout", { bubbles: true })));
    expect(document.querySelector(".side-tip")).toBeNull();
  });

  it.each<[UiLanguage, string, string]>([
    ["en", "overdue", "Overdue  3"],
    ["en", "done", "Completed"],
    ["zh", "list:Home", "Home"],
  ])("%s tooltip of %s", (lang, key, text) => {
    setLanguage(lang);
    vi.useFakeTimers();
    mount({ collapsed: true });
    act(() => entry(key).dispatchEvent(new MouseEvent("pointerover", { bubbles: true })));
    act(() => vi.advanceTimersByTime(tooltipDelayMs));
    expect(document.querySelector(".side-tip")?.textContent).toBe(text);
  });

  it("shows no tooltip while open", () => {
    vi.useFakeTimers();
    mount();
    act(() => entry("overdue").dispatchEvent(new MouseEvent("pointerover", { bubbles: true })));
    act(() => vi.advanceTimersByTime(tooltipDelayMs * 2));
    expect(document.querySelector(".side-tip")).toBeNull();
  });

  it("the add button expands the sidebar first, then opens the new-list field", () => {
    const s = mount({ collapsed: true });
    click(q("button[aria-label='新建分类']")!);
    expect(s.props.onToggle).toHaveBeenCalledTimes(1);
    expect(q<HTMLInputElement>(".nav-input[aria-label='新分类名']")).not.toBeNull();
  });
});

describe("naming lists", () => {
  const field = () => q<HTMLInputElement>(".nav-input")!;
  const type = (text: string) =>
    act(() => {
      const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value")!.set!;
      setter.call(field(), text);
      field().dispatchEvent(new Event("input", { bubbles: true }));
    });

  it("Return adds the list and closes the field; a refused name keeps the field and its text", async () => {
    const s = mount();
    click(q("button[aria-label='新建分类']")!);
    expect(field().placeholder).toBe("分类名");
    (s.props.onAddList as ReturnType<typeof vi.fn>).mockResolvedValueOnce(false);
    type("工作");
    await act(async () => keyOn(field(), "Enter"));
    expect(s.props.onAddList).toHaveBeenCalledWith("工作");
    expect(field().value).toBe("工作");
    expect(field().readOnly).toBe(false);
    type("学习");
    await act(async () => keyOn(field(), "Enter"));
    expect(s.props.onAddList).toHaveBeenLastCalledWith("学习");
    expect(q(".nav-input")).toBeNull();
  });

  it("the field is read-only while the commit runs, and leaving it then does not cancel", async () => {
    let answer: (ok: boolean) => void = () => {};
    const s = mount({ onAddList: vi.fn(() => new Promise<boolean>((r) => (answer = r))) });
    click(q("button[aria-label='新建分类']")!);
    type("学习");
    keyOn(field(), "Enter");
    expect(field().readOnly).toBe(true);
    act(() => field().blur());
    expect(q(".nav-input")).not.toBeNull();
    await act(async () => answer(true));
    expect(q(".nav-input")).toBeNull();
    expect(s.props.onAddList).toHaveBeenCalledTimes(1);
  });

  it("Return and Escape while an input method composes belong to it", () => {
    const s = mount();
    click(q("button[aria-label='新建分类']")!);
    type("gongzuo");
    keyOn(field(), "Enter", { isComposing: true });
    keyOn(field(), "Escape", { isComposing: true });
    keyOn(field(), "Enter", { keyCode: 229 } as KeyboardEventInit);
    expect(s.props.onAddList).not.toHaveBeenCalled();
    expect(field().value).toBe("gongzuo");
  });

  it("Escape cancels without reaching the window; leaving the field cancels", () => {
    const onWindowKey = vi.fn();
    window.addEventListener("keydown", onWindowKey);
    try {
      const s = mount();
      click(q("button[aria-label='新建分类']")!);
      keyOn(field(), "Escape");
      expect(q(".nav-input")).toBeNull();
      expect(onWindowKey).not.toHaveBeenCalled();
      click(q("button[aria-label='新建分类']")!);
      act(() => field().blur());
      expect(q(".nav-input")).toBeNull();
      expect(s.props.onAddList).not.toHaveBeenCalled();
    } finally {
      window.removeEventListener("keydown", onWindowKey);
    }
  });
});

describe("list menu", () => {
  const openMenu = (name: string) =>
    act(() => {
      entry(`list:${name}`).dispatchEvent(new MouseEvent("contextmenu", { bubbles: true, cancelable: true, clientX: 40, clientY: 200 }));
    });
  const item = (label: string) => [...document.querySelectorAll<HTMLButtonElement>("[role=menuitem]")].find((b) => b.textContent === label)!;

  it.each<[string, boolean, boolean]>([
    ["工作", true, false],
    ["Home", false, false],
    ["Trips", false, true],
  ])("on %s: move up disabled %s, move down disabled %s", (name, upOff, downOff) => {
    mount();
    openMenu(name);
    const labels = [...document.querySelectorAll("[role=menu] > *")].map((el) => el.textContent || el.getAttribute("role"));
    expect(labels).toEqual(["重命名", "上移", "下移", "separator", "删除分类…"]);
    expect(item("上移").disabled).toBe(upOff);
    expect(item("下移").disabled).toBe(downOff);
  });

  it("moves, deletes and renames through the root's handlers, closing itself", async () => {
    const s = mount();
    openMenu("Home");
    click(item("上移"));
    expect(document.querySelector("[role=menu]")).toBeNull();
    openMenu("Home");
    click(item("下移"));
    openMenu("Home");
    click(item("删除分类…"));
    expect(s.props.onMoveList).toHaveBeenNthCalledWith(1, "Home", -1);
    expect(s.props.onMoveList).toHaveBeenNthCalledWith(2, "Home", 1);
    expect(s.props.onDeleteList).toHaveBeenCalledWith("Home");
    openMenu("Home");
    click(item("重命名"));
    const input = q<HTMLInputElement>(".nav-input")!;
    expect(input.value).toBe("Home");
    expect(input.getAttribute("aria-label")).toBe("重命名分类「Home」");
    await act(async () => keyOn(input, "Enter"));
    expect(s.props.onRenameList).toHaveBeenCalledWith("Home", "Home");
    expect(q(".nav-input")).toBeNull();
  });

  it("Escape or a press outside closes it", () => {
    mount();
    openMenu("Home");
    keyOn(document.activeElement!, "Escape");
    expect(document.querySelector("[role=menu]")).toBeNull();
    openMenu("Home");
    pointer(entry("today"), "pointerdown", 0);
    expect(document.querySelector("[role=menu]")).toBeNull();
  });
});

describe("dragging lists", () => {
  it("dragging the first of three down by 1.6 row pitches drops it at index 2 and swallows the click", () => {
    const s = mount();
    const el = dragList(0, 58, false);
    expect(58 / pitch).toBeCloseTo(1.6, 1);
    expect(el.classList.contains("dragging")).toBe(true);
    expect(el.style.transform).toBe("translateY(58px)");
    // Below the target row (the third), 1px under its bottom edge.
    expect(q<HTMLElement>("[data-testid=nav-drop-line]")!.style.top).toBe(`${2 * pitch + 34 + 1}px`);
    pointer(window, "pointerup", 0);
    click(el);
    expect(s.props.onReorderList).toHaveBeenCalledWith(0, 2);
    expect(s.props.onView).not.toHaveBeenCalled();
    expect(q("[data-testid=nav-drop-line]")).toBeNull();
    // The next click is a click again.
    click(el);
    expect(s.props.onView).toHaveBeenCalledWith({ kind: "list", name: "工作" });
  });

  it("moving up puts the line above the target; back at the start there is none", () => {
    mount();
    dragList(2, -pitch, false);
    expect(q<HTMLElement>("[data-testid=nav-drop-line]")!.style.top).toBe(`${pitch - 1}px`);
    pointer(window, "pointermove", rowTop(2) + 3);
    expect(q("[data-testid=nav-drop-line]")).toBeNull();
    expect(entry("list:Trips").classList.contains("dragging")).toBe(true);
  });

  it("a move of less than 4 px is a click that selects the list", () => {
    const s = mount();
    dragList(1, dragThresholdPx - 1);
    expect(s.props.onReorderList).not.toHaveBeenCalled();
    expect(s.props.onView).toHaveBeenCalledWith({ kind: "list", name: "Home" });
  });

  it("the target is clamped to the lists", () => {
    const s = mount();
    dragList(1, 10 * pitch);
    dragList(1, -10 * pitch);
    expect((s.props.onReorderList as ReturnType<typeof vi.fn>).mock.calls).toEqual([
      [1, 2],
      [1, 0],
    ]);
  });

  it("Escape ends the drag without reordering and without reaching the window", () => {
    const onWindowKey = vi.fn();
    window.addEventListener("keydown", onWindowKey);
    try {
      const s = mount();
      const el = dragList(0, 2 * pitch, false);
      keyOn(document.body, "Escape");
      expect(el.classList.contains("dragging")).toBe(false);
      pointer(window, "pointerup", 0);
      expect(s.props.onReorderList).not.toHaveBeenCalled();
      expect(onWindowKey).not.toHaveBeenCalled();
    } finally {
      window.removeEventListener("keydown", onWindowKey);
    }
  });

  it.each<[string, Partial<SidebarProps>, boolean]>([
    ["one list", { listNames: ["工作"] }, false],
    ["an open field", {}, true],
  ])("with %s a press does not start a drag", (_name, patch, openField) => {
    const s = mount(patch);
    if (openField) click(q("button[aria-label='新建分类']")!);
    const el = entry("list:工作");
    pointer(el, "pointerdown", rowTop(0));
    pointer(window, "pointermove", rowTop(0) + 2 * pitch);
    expect(el.classList.contains("dragging")).toBe(false);
    pointer(window, "pointerup", rowTop(0) + 2 * pitch);
    expect(s.props.onReorderList).not.toHaveBeenCalled();
  });

  it("only the primary button drags", () => {
    const s = mount();
    const el = entry("list:工作");
    pointer(el, "pointerdown", rowTop(0), 2);
    pointer(window, "pointermove", rowTop(0) + 2 * pitch);
    pointer(window, "pointerup", rowTop(0) + 2 * pitch);
    expect(el.classList.contains("dragging")).toBe(false);
    expect(s.props.onReorderList).not.toHaveBeenCalled();
  });
});

describe("views", () => {
  it.each<[View, string]>([
    [{ kind: "done" }, "done"],
    [{ kind: "list", name: "Trips" }, "list:Trips"],
  ])("only %o is current", (view, key) => {
    mount({ view });
    expect(container.querySelectorAll(".nav-item.on")).toHaveLength(1);
    expect(entry(key).classList.contains("on")).toBe(true);
  });

  it("the highlight sits on the current entry, measured from the scroller, and follows a change", () => {
    const s = mount({ view: { kind: "list", name: "Trips" } });
    const sel = () => q<HTMLElement>(".side-sel")!.style;
    expect([sel().top, sel().height]).toEqual([`${100 + 2 * pitch}px`, "34px"]);
    s.rerender({ view: { kind: "list", name: "Home" } });
    expect(sel().top).toBe(`${100 + pitch}px`);
  });
});
