// @vitest-environment jsdom
import { act, useState } from "react";
import { createRoot, type Root } from "react-dom/client";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { AppState } from "../../core/model";
import { viewsOf } from "../../core/state-views";
import type { ViewCounts } from "../../core/views";
import { setTransport, type MireloTransport } from "../../framework";
import { setLanguage } from "../../locale";
import { occ, task } from "../../reminders/test-fixtures";
import { createAppStore, type Store } from "../../store";
import { AppStoreContext } from "../../store/react";
import { harness, savedFile, type Harness } from "../../store/test-harness";
import { createTrayRefresher } from "../../store/tray";
import { darkSchemeQuery, reducedMotionQuery } from "../layout";
import { trackEvent } from "../../telemetry";
import { App, type RootSync } from "./App";
import { composerInputClass, isTypingTarget, keyCommand, type KeyCommand } from "./keys";
import { afterNextPaint } from "./startup";
import { vacantScreens, type ComposerProps, type DetailProps, type RootScreens, type SectionsProps, type SidebarProps } from "./screens";

vi.mock("../../telemetry", async (importOriginal) => ({ ...(await importOriginal<typeof import("../../telemetry")>()), trackEvent: vi.fn() }));

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

const hour = 3_600_000;
const data: AppState = {
  tasks: [task("t1", { title: "one" }), task("t2", { title: "two" }), task("t3", { title: "three" })],
  occurrences: [occ("a", "t1", 10 * hour), occ("b", "t2", 11 * hour), occ("c", "t3", 12 * hour)],
  kv: [],
};

// Stand-ins for the screens that fill the slots: just enough to click rows and read the detail.
function Rows(p: SectionsProps) {
  return (
    <ul>
      {p.sections.flatMap((s) => s.items).map((item) => (
        <li key={item.occ.id} data-occ={item.occ.id} data-selected={p.selectedId === item.occ.id} onClick={() => p.onSelect(item)}>
          {item.task.title}
        </li>
      ))}
    </ul>
  );
}
function Detail(p: DetailProps) {
  return <p className="detail-text">{p.item === null ? p.emptyText : p.item.task.title}</p>;
}
function Composer(p: ComposerProps) {
  const [text, setText] = useState("");
  return <input ref={p.inputRef} className={composerInputClass} value={text} onChange={(e) => setText(e.target.value)} />;
}
const screens: RootScreens = { ...vacantScreens, Sections: Rows, Detail, Composer };

interface Media {
  set(query: string, value: boolean): void;
}
function fakeMedia(initial: Record<string, boolean>): Media {
  const values = { ...initial };
  const listeners = new Set<() => void>();
  window.matchMedia = ((query: string) => ({
    get matches() {
      return values[query] ?? false;
    },
    media: query,
    addEventListener: (_: string, l: () => void) => listeners.add(l),
    removeEventListener: (_: string, l: () => void) => listeners.delete(l),
  })) as unknown as typeof window.matchMedia;
  return {
    set(query, value) {
      values[query] = value;
      act(() => listeners.forEach((l) => l()));
    },
  };
}

interface Host {
  calls: [string, object][];
  emit(event: string, payload: unknown): void;
  answers: Record<string, unknown>;
}
function fakeHost(): Host {
  const handlers = new Map<number, [string, (p: unknown) => void]>();
  let next = 0;
  const host: Host = {
    calls: [],
    answers: { notif_status: { bundled: true, status: "authorized" }, "plugin:dialog|message": true, open_maps: null },
    emit: (event, payload) => act(() => [...handlers.values()].filter(([e]) => e === event).forEach(([, h]) => h(payload))),
  };
  const transport: MireloTransport = {
    invoke: async (cmd, args) => {
      host.calls.push([cmd, args]);
      const answer = host.answers[cmd];
      if (answer instanceof Error) throw answer.message;
      return answer;
    },
    listen: (event, handler) => (handlers.set(++next, [event, handler]), next),
    unlisten: (id) => handlers.delete(id),
  };
  setTransport(transport);
  return host;
}

let root: Root | null = null;
let container: HTMLDivElement;

async function settle() {
  for (let i = 0; i < 5; i++) await act(async () => await new Promise((r) => setTimeout(r, 0)));
}

interface MountOptions {
  width?: number;
  dark?: boolean;
  reduced?: boolean;
  state?: AppState;
  screens?: RootScreens;
  prepare?(h: Harness, host: Host): void;
  sync?(store: Store): RootSync;
  /** When the first frame counts as painted; at once unless a case holds it back. */
  painted?: () => Promise<void>;
}
const noSync: RootSync = { setupSync: async () => {} };
const paintedAtOnce = async () => {};

async function mount(opts: MountOptions = {}) {
  Object.defineProperty(window, "innerWidth", { configurable: true, writable: true, value: opts.width ?? 1200 });
  const media = fakeMedia({ [darkSchemeQuery]: opts.dark ?? false, [reducedMotionQuery]: opts.reduced ?? false });
  const host = fakeHost();
  const h = harness(savedFile(opts.state ?? data));
  opts.prepare?.(h, host);
  const store: Store = createAppStore(h.deps);
  container = document.createElement("div");
  document.body.appendChild(container);
  root = createRoot(container);
  await act(async () =>
    root!.render(
      <AppStoreContext.Provider value={store}>
        <App screens={opts.screens ?? screens} sync={opts.sync?.(store) ?? noSync} painted={opts.painted ?? paintedAtOnce} />
      </AppStoreContext.Provider>,
    ),
  );
  await settle();
  const app = container.querySelector(".app") as HTMLElement;
  return { app, store, media, host, h };
}

function resize(width: number) {
  act(() => {
    window.innerWidth = width;
    window.dispatchEvent(new Event("resize"));
  });
}
function key(k: string, init: KeyboardEventInit = {}, target: EventTarget = document.body) {
  act(() => {
    target.dispatchEvent(new KeyboardEvent("keydown", { key: k, bubbles: true, cancelable: true, ...init }));
  });
}
const click = (el: Element) => act(() => (el as HTMLElement).click());
const row = (id: string) => container.querySelector(`[data-occ="${id}"]`) as HTMLElement;
const selected = () => container.querySelector("[data-selected=true]")?.getAttribute("data-occ") ?? null;
const detailPane = () => container.querySelector(".detail-pane") as HTMLElement;

beforeEach(() => setLanguage("zh"));
afterEach(() => {
  act(() => root?.unmount());
  root = null;
  container?.remove();
  setTransport(null);
  vi.useRealTimers();
});

describe("start-up", () => {
  it("loads, sets up sync, then handles the notification actions queued before the page, then refreshes", async () => {
    const seen: { loaded: boolean; bState: string | undefined }[] = [];
    const sync = (store: Store): RootSync => ({
      setupSync: async () => {
        const s = store.currentState();
        seen.push({ loaded: s !== null, bState: s?.occurrences.find((o) => o.id === "b")?.state });
      },
    });
    const { store } = await mount({ sync, prepare: (h) => h.drained.push({ occId: "b", action: "complete", index: 0 } as never) });
    // Once, after the load and before the queued action was applied.
    expect(seen).toEqual([{ loaded: true, bState: "scheduled" }]);
    const b = store.currentState()!.occurrences.find((o) => o.id === "b")!;
    expect(b.state).toBe("completed");
    expect(store.getSnapshot().notices).toEqual([]);
  });

  it("reads the data file and lists the backup folder only once the first frame is painted", async () => {
    let paint = () => {};
    const frame = new Promise<void>((resolve) => (paint = resolve));
    const { host, store } = await mount({ painted: () => frame });
    expect(container.querySelector(".app")).not.toBeNull();
    await settle();
    const startCommands = () => host.calls.map(([cmd]) => cmd).filter((cmd) => ["icloud_list", "notif_status"].includes(cmd));
    expect(startCommands()).toEqual([]);
    expect(store.currentState()).toBeNull();
    await act(async () => paint());
    await settle();
    expect(startCommands().sort()).toEqual(["icloud_list", "notif_status"]);
    expect(store.currentState()?.occurrences.map((o) => o.id)).toEqual(["a", "b", "c"]);
  });

  /** Runs `afterNextPaint(250)` with fake timers, running the first `frames` animation frames it asks for. */
  async function startAfterFrames(frames: number, steps: readonly number[]): Promise<boolean[]> {
    vi.useFakeTimers();
    const queued: FrameRequestCallback[] = [];
    vi.stubGlobal("requestAnimationFrame", (callback: FrameRequestCallback) => queued.push(callback));
    try {
      let done = false;
      void afterNextPaint(250).then(() => (done = true));
      const seen: boolean[] = [];
      for (let i = 0; i < frames; i++) {
        queued[i]!(i * 16);
        await vi.advanceTimersByTimeAsync(1);
        seen.push(done);
      }
      for (const ms of steps) {
        await vi.advanceTimersByTimeAsync(ms);
        seen.push(done);
      }
      return seen;
    } finally {
      vi.unstubAllGlobals();
    }
  }

  it.each([
    ["no frame comes", 0],
    ["the first frame never reaches the screen", 1],
  ])("starts when %s within the bound", async (_name, frames) => {
    expect((await startAfterFrames(frames, [249 - frames, 1])).slice(-2)).toEqual([false, true]);
  });

  it("starts only once the frame after the first has begun, that is once the first is on the screen", async () => {
    expect(await startAfterFrames(2, [])).toEqual([false, true]);
  });

  it.each<[string, unknown, unknown, string | null]>([
    ["authorized", { bundled: true, status: "authorized" }, null, null],
    ["denied", { bundled: true, status: "denied" }, null, "系统通知已关闭"],
    ["asked and refused", { bundled: true, status: "notDetermined" }, { granted: false }, "没有通知权限"],
    ["asked and granted", { bundled: true, status: "notDetermined" }, { granted: true }, null],
    ["not installed", { bundled: false, status: "authorized" }, null, "开发模式"],
    ["unreadable", new Error("boom"), null, "读取通知权限失败：boom"],
  ])("notification permission %s", async (_, status, request, notice) => {
    const { store } = await mount({
      prepare: (_h, host) => Object.assign(host.answers, { notif_status: status, notif_request: request }),
    });
    const notices = store.getSnapshot().notices;
    if (notice === null) expect(notices).toEqual([]);
    else expect(notices).toEqual([expect.objectContaining({ kind: "error", text: expect.stringContaining(notice) })]);
  });
});

describe("layout", () => {
  it("switches between three panes and the drawer as the window width crosses 860", async () => {
    const { app } = await mount({ width: 1200 });
    expect(app.dataset.layout).toBe("three");
    expect(detailPane().className).not.toContain("as-drawer");
    expect(detailPane().style.left).toBe("748px");
    resize(859);
    expect(app.dataset.layout).toBe("drawer");
    expect(detailPane().classList.contains("as-drawer")).toBe(true);
    expect(detailPane().getAttribute("aria-hidden")).toBe("true");
    resize(860);
    expect(app.dataset.layout).toBe("three");
  });

  it("Ctrl+\\ toggles the sidebar and animates only without a reduced-motion request", async () => {
    const { app, media } = await mount({ width: 1200 });
    const sidebar = container.querySelector(".sidebar-slot") as HTMLElement;
    expect(sidebar.style.width).toBe("232px");
    key("\\", { ctrlKey: true });
    expect(sidebar.style.width).toBe("60px");
    expect(app.classList.contains("anim-layout")).toBe(true);
    media.set(reducedMotionQuery, true);
    key("\\", { ctrlKey: true });
    expect(sidebar.style.width).toBe("232px");
    await act(async () => await new Promise((r) => setTimeout(r, 400)));
    expect(app.classList.contains("anim-layout")).toBe(false);
    key("\\", { ctrlKey: true });
    expect(app.classList.contains("anim-layout")).toBe(false);
    // The macOS Command key (Meta here) is not the shortcut on this platform.
    key("\\", { metaKey: true });
    expect(sidebar.style.width).toBe("60px");
  });

  it("follows the system colour scheme while running", async () => {
    const { app, media } = await mount({ dark: false });
    expect(app.dataset.scheme).toBe("light");
    media.set(darkSchemeQuery, true);
    expect(app.dataset.scheme).toBe("dark");
    media.set(darkSchemeQuery, false);
    expect(app.dataset.scheme).toBe("light");
  });
});

describe("selection", () => {
  it("starts on the next-up item and follows a click", async () => {
    await mount();
    expect(selected()).toBe("a");
    click(row("c"));
    expect(selected()).toBe("c");
    expect(container.querySelector(".detail-text")!.textContent).toBe("three");
  });

  it("in the drawer layout, a click on the selected row opens a closed drawer again", async () => {
    await mount({ width: 800 });
    click(row("b"));
    expect(detailPane().classList.contains("open")).toBe(true);
    key("Escape");
    expect(detailPane().classList.contains("open")).toBe(false);
    click(row("b"));
    expect(detailPane().classList.contains("open")).toBe(true);
    // The scrim closes it too.
    click(container.querySelector(".drawer-scrim")!);
    expect(detailPane().classList.contains("open")).toBe(false);
  });

  it("arrows move the selection, except while the composer holds text", async () => {
    await mount();
    key("ArrowDown");
    expect(selected()).toBe("b");
    const input = container.querySelector(`.${composerInputClass}`) as HTMLInputElement;
    key("ArrowDown", {}, input);
    expect(selected()).toBe("c");
    key("ArrowUp", { altKey: true });
    expect(selected()).toBe("c");
    act(() => {
      Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value")!.set!.call(input, "x");
      input.dispatchEvent(new Event("input", { bubbles: true }));
    });
    key("ArrowUp", {}, input);
    expect(selected()).toBe("c");
  });

  it("Ctrl+Return completes the selection and selects the next one; on the last, the previous", async () => {
    const { store } = await mount({ reduced: true });
    key("Enter", { ctrlKey: true });
    await settle();
    expect(store.currentState()!.occurrences.find((o) => o.id === "a")!.state).toBe("completed");
    expect(selected()).toBe("b");
    click(row("c"));
    key("Enter", { ctrlKey: true });
    await settle();
    expect(selected()).toBe("b");
  });

  it("a completion in the window sends its usage event once saved; a failed one sends none", async () => {
    const { h } = await mount({ reduced: true });
    vi.mocked(trackEvent).mockClear();
    h.failWrite.error = "写数据文件失败：只读";
    key("Enter", { ctrlKey: true });
    await settle();
    expect(trackEvent).not.toHaveBeenCalled();
    h.failWrite.error = null;
    key("Enter", { ctrlKey: true });
    await settle();
    expect(vi.mocked(trackEvent).mock.calls).toEqual([["task_completed", { source: "app" }]]);
  });

  it("a completion plays the row effects first and applies after 700 ms", async () => {
    let seen: SectionsProps["effects"][] = [];
    const Recording = (p: SectionsProps) => {
      seen.push(p.effects);
      return <Rows {...p} />;
    };
    Object.assign(screens, { Sections: Recording });
    try {
      const { store } = await mount();
      seen = [];
      vi.useFakeTimers();
      key("Enter", { ctrlKey: true });
      expect(seen.at(-1)).toEqual({ completing: "a", collapsing: null, flash: null });
      act(() => vi.advanceTimersByTime(500));
      expect(seen.at(-1)).toEqual({ completing: "a", collapsing: "a", flash: null });
      expect(store.currentState()!.occurrences[0]!.state).not.toBe("completed");
      await act(async () => vi.advanceTimersByTime(200));
      vi.useRealTimers();
      await settle();
      expect(store.currentState()!.occurrences[0]!.state).toBe("completed");
      expect(seen.at(-1)).toEqual({ completing: null, collapsing: null, flash: null });
    } finally {
      Object.assign(screens, { Sections: Rows });
    }
  });
});

describe("derived views", () => {
  it("a new state is walked once, whoever reads it: the window, the sidebar, the tray, a click and a key", async () => {
    const counts: ViewCounts[] = [];
    const sections: SectionsProps["sections"][] = [];
    const Sidebar = (p: SidebarProps) => (counts.push(p.counts), null);
    const Recording = (p: SectionsProps) => (sections.push(p.sections), <Rows {...p} />);
    const { store } = await mount({ screens: { ...screens, Sidebar, Sections: Recording } });
    const sent: [number, string[]][] = [];
    const tray = createTrayRefresher(async (count, items) => void sent.push([count, items]), () => {});

    // The same records in a new state, counting every walk over its occurrences.
    const base = store.currentState()!;
    let walks = 0;
    const next = { tasks: base.tasks, kv: base.kv } as AppState;
    Object.defineProperty(next, "occurrences", { enumerable: true, get: () => (walks++, base.occurrences) });
    counts.length = 0;
    sections.length = 0;
    act(() => store.updateStore({ state: next }));
    await act(() => tray.refreshTray(next, store.getSnapshot().now));
    click(row("c"));
    key("ArrowUp");
    expect(selected()).toBe("b");

    expect(walks).toBe(1);
    expect(sent).toHaveLength(1);
    const day = viewsOf(next).at(store.getSnapshot().now);
    expect(counts.length).toBeGreaterThan(2);
    for (const c of counts) expect(c).toBe(day.counts);
    for (const s of sections) expect(s).toBe(sections[0]);
  });
});

describe("menu events", () => {
  it("settings opens the settings page over both panes; new closes it and focuses the composer", async () => {
    const { host } = await mount();
    host.emit("menu", "settings");
    expect(container.querySelector(".settings-pane .page-title")!.textContent).toBe("设置");
    expect(container.querySelector(".list-pane")).toBeNull();
    expect(container.querySelector(".detail-pane")).toBeNull();
    host.emit("menu", "new");
    await act(async () => await new Promise<void>((r) => requestAnimationFrame(() => r())));
    expect(container.querySelector(".settings-pane")).toBeNull();
    expect(document.activeElement?.classList.contains(composerInputClass)).toBe(true);
  });
});

describe("notices", () => {
  it("an error stays 8 s, an information 2.5 s, and a click removes one at once", async () => {
    const { store } = await mount();
    vi.useFakeTimers();
    act(() => {
      store.pushNotice("bad", "error");
      store.pushNotice("fine", "info");
      store.pushNotice("click me", "info");
    });
    const toasts = () => [...container.querySelectorAll(".toasts .toast")].map((t) => `${t.className}:${t.textContent}`);
    expect(toasts()).toEqual(["toast glass error:bad", "toast glass info:fine", "toast glass info:click me"]);
    click(container.querySelectorAll(".toast")[2]!);
    expect(toasts()).toHaveLength(2);
    act(() => vi.advanceTimersByTime(2_499));
    expect(toasts()).toHaveLength(2);
    act(() => vi.advanceTimersByTime(1));
    expect(toasts()).toEqual(["toast glass error:bad"]);
    act(() => vi.advanceTimersByTime(5_499));
    expect(toasts()).toHaveLength(1);
    act(() => vi.advanceTimersByTime(1));
    expect(toasts()).toEqual([]);
  });
});

describe("keys", () => {
  it.each<[string, Partial<KeyboardEventInit>, KeyCommand]>([
    ["\\", { ctrlKey: true }, "toggle-sidebar"],
    ["\\", {}, null],
    ["Enter", { ctrlKey: true }, "complete"],
    ["Enter", {}, null],
    ["Escape", {}, "escape"],
    ["ArrowDown", {}, "down"],
    ["ArrowUp", {}, "up"],
    ["ArrowDown", { ctrlKey: true }, null],
    ["ArrowUp", { altKey: true }, null],
  ])("%s %j", (k, mods, expected) => {
    expect(keyCommand({ key: k, ctrlKey: false, altKey: false, ...mods })).toBe(expected);
  });

  it("typing targets: fields and editable text, but not the empty composer", () => {
    const make = (html: string) => {
      const holder = document.createElement("div");
      holder.innerHTML = html;
      return holder.firstElementChild!;
    };
    const composer = make(`<input class="${composerInputClass}">`) as HTMLInputElement;
    expect(isTypingTarget(composer)).toBe(false);
    composer.value = "x";
    expect(isTypingTarget(composer)).toBe(true);
    for (const html of ["<input>", "<textarea></textarea>", "<select></select>"]) expect(isTypingTarget(make(html))).toBe(true);
    expect(isTypingTarget(make("<button></button>"))).toBe(false);
    expect(isTypingTarget(document.body)).toBe(false);
  });
});

describe("creating from the composer", () => {
  const withComposer = { ...screens, Composer: vacantScreens.Composer };
  const typeAndEnter = async (text: string) => {
    const input = container.querySelector<HTMLInputElement>(".composer-input") as HTMLInputElement;
    act(() => {
      Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value")?.set?.call(input, text);
      input.dispatchEvent(new Event("input", { bubbles: true }));
    });
    key("Enter", {}, input);
    await settle();
    return input;
  };

  it("selects the new reminder and starts the line over", async () => {
    const { store } = await mount({ screens: withComposer });
    const input = await typeAndEnter("call mom at 3pm");
    const created = store.currentState()!.tasks.find((t) => t.title === "call mom");
    const occ = store.currentState()!.occurrences.find((o) => o.taskId === created?.id);
    expect(selected()).toBe(occ?.id);
    expect(input.value).toBe("");
  });
});
