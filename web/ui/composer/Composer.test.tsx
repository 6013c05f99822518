// @vitest-environment jsdom
import { act, createRef } from "react";
import { createRoot, type Root } from "react-dom/client";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { AlertMode } from "../../core/model";
import { setLanguage } from "../../locale";
import type { ComposerProps } from "./props";
import { Composer } from "./Composer";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

const now = new Date(2026, 2, 10, 9, 0).getTime();
let host: HTMLDivElement;
let root: Root;

type Submit = (text: string, mode: AlertMode, list: string | null) => Promise<boolean>;

function mount(over: Partial<ComposerProps> = {}) {
  const onSubmit = vi.fn<Submit>(async () => true);
  const props: ComposerProps = {
    now,
    defaultMode: "gentle",
    placeholder: null,
    listNames: ["Work", "Homework"],
    listCounts: { Work: 2 },
    listHistory: [],
    currentList: null,
    tipSeen: true,
    onTipSeen: vi.fn(),
    onSubmit,
    onRenameList: vi.fn(async () => true),
    onDeleteList: vi.fn(async () => true),
    inputRef: createRef<HTMLInputElement>(),
    ...over,
  };
  act(() => root.render(<Composer {...props} />));
  return props as ComposerProps & { onSubmit: typeof onSubmit };
}

const $ = <T extends Element = HTMLElement>(selector: string) => host.querySelector<T>(selector);
const input = () => $<HTMLInputElement>("[data-testid=composer-input]") as HTMLInputElement;
const testId = (id: string) => $(`[data-testid="${id}"]`);

function type(text: string, target: HTMLInputElement = input()) {
  const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value")?.set;
  act(() => {
    setter?.call(target, text);
    target.dispatchEvent(new Event("input", { bubbles: true }));
  });
}

async function press(key: string, init: KeyboardEventInit = {}, target: Element = input()) {
  await act(async () => {
    target.dispatchEvent(new KeyboardEvent("keydown", { key, bubbles: true, cancelable: true, ...init }));
  });
}

async function click(element: Element | null) {
  expect(element).not.toBeNull();
  await act(async () => (element as HTMLElement).click());
}

beforeEach(() => {
  setLanguage("en");
  host = document.createElement("div");
  document.body.append(host);
  root = createRoot(host);
});
afterEach(() => {
  act(() => root.unmount());
  host.remove();
  setLanguage("zh");
});

describe("composer: submitting", () => {
  it("a blank line cannot be sent", async () => {
    const p = mount();
    type("   ");
    expect(testId("composer-submit")?.hasAttribute("disabled")).toBe(true);
    await press("Enter");
    expect(p.onSubmit).not.toHaveBeenCalled();
  });

  it("Return sends the line without its tags, the mode and the list, then starts over in the default mode", async () => {
    const p = mount({ tipSeen: false });
    type("plan #work tomorrow");
    await click(testId("mode-toggle"));
    expect(testId("mode-toggle")?.dataset.mode).toBe("strong");
    await press("Enter");
    expect(p.onSubmit).toHaveBeenCalledWith("plan tomorrow", "strong", "Work");
    expect(input().value).toBe("");
    expect(testId("mode-toggle")?.dataset.mode).toBe("gentle");
    expect(p.onTipSeen).toHaveBeenCalledOnce();
  });

  it("a refused line keeps its text, mode and list", async () => {
    const p = mount({ onSubmit: vi.fn<Submit>(async () => false) });
    type("call mom at 3pm");
    await click(testId("mode-toggle"));
    await click(testId("chip-list"));
    await click(testId("list-pop-row-Work"));
    await press("Enter");
    expect(p.onSubmit).toHaveBeenCalledWith("call mom at 3pm", "strong", "Work");
    expect(input().value).toBe("call mom at 3pm");
    expect(testId("mode-toggle")?.dataset.mode).toBe("strong");
    expect(testId("chip-list")?.textContent).toBe("Work");
  });

  it("keys an input method is composing with do nothing", async () => {
    const p = mount();
    type("明天下午3点开会");
    await press("Enter", { isComposing: true });
    await press("Escape", { isComposing: true });
    expect(p.onSubmit).not.toHaveBeenCalled();
    expect(input().value).toBe("明天下午3点开会");
  });

  it("choosing none in a list view sends the line without a list", async () => {
    const p = mount({ currentList: "Work" });
    type("call mom");
    expect(testId("chip-list")?.textContent).toBe("Work");
    await click(testId("chip-list"));
    await click(testId("list-pop-none"));
    await press("Enter");
    expect(p.onSubmit).toHaveBeenCalledWith("call mom", "gentle", null);
  });
});

describe("composer: preview", () => {
  it("shows the split chip for a line that becomes several reminders, else the hint", () => {
    mount();
    type("call mom at 3 and 5pm");
    expect(testId("chip-split")?.textContent).toBe("2 reminders · Today 3:00 PM / 5:00 PM");
    expect(testId("chip-hint")).toBeNull();
    type("call mom at 3pm");
    expect(testId("chip-split")).toBeNull();
    expect(testId("chip-hint")?.textContent).toBe("Today · Tue, Mar 10, 3:00 PM");
  });
});

describe("composer: list bar", () => {
  it("Return completes the highlighted list name instead of sending", async () => {
    const p = mount();
    type("plan #wo");
    expect(testId("list-bar")?.dataset.kind).toBe("hash");
    await press("ArrowDown");
    await press("Enter");
    expect(input().value).toBe("plan #Homework ");
    expect(p.onSubmit).not.toHaveBeenCalled();
  });

  it("a new name from the create pill is a list for this line only", async () => {
    const p = mount();
    type("plan #Trip");
    await click(testId("list-bar-create"));
    expect(input().value).toBe("plan #Trip ");
    type("plan #Trip now");
    expect(testId("chip-list")?.textContent).toBe("Trip");
    await press("Enter");
    expect(p.onSubmit).toHaveBeenCalledWith("plan now", "gentle", "Trip");
  });

  it("with a suggestion shown, Return sends and only Tab takes it", async () => {
    const history = ["gym", "run", "swim"].map((title) => ({ title, list: "Sport" }));
    const p = mount({ listNames: ["Sport"], listHistory: history });
    type("Sport class");
    expect(testId("list-bar")?.dataset.kind).toBe("suggest");
    await press("Tab");
    expect(testId("chip-list")?.textContent).toBe("Sport");
    expect(testId("list-bar")).toBeNull();
    await press("Enter");
    expect(p.onSubmit).toHaveBeenCalledWith("Sport class", "gentle", "Sport");
  });

  it("Escape dismisses suggestions until the line is emptied", async () => {
    mount({ listNames: ["Sport"] });
    type("Sport class");
    await press("Escape");
    expect(testId("list-bar")).toBeNull();
    expect(input().value).toBe("Sport class");
    type("");
    type("Sport class");
    expect(testId("list-bar")).not.toBeNull();
  });
});

describe("composer: list picker", () => {
  it("a created name becomes the line's list; a refused one shows why", async () => {
    const names = Array.from({ length: 20 }, (_, i) => `L${i}`);
    mount({ listNames: names });
    type("x");
    await click(testId("chip-list"));
    type("Trip", $<HTMLInputElement>("[data-testid=list-pop-search]") as HTMLInputElement);
    await press("Enter", {}, $("[data-testid=list-pop-search]") as Element);
    expect($(".list-pop-error")?.textContent).toBe("You can have up to 20 lists");
    expect(testId("list-pop")).not.toBeNull();
  });

  it("creating an allowed name chooses it and closes the picker", async () => {
    mount();
    type("x");
    await click(testId("chip-list"));
    type("Trip", $<HTMLInputElement>("[data-testid=list-pop-search]") as HTMLInputElement);
    await click(testId("list-pop-create"));
    expect(testId("list-pop")).toBeNull();
    expect(testId("chip-list")?.textContent).toBe("Trip");
    expect(document.activeElement).toBe(input());
  });
});
