// @vitest-environment jsdom
import { act } from "react";
import { createRoot, type Root } from "react-dom/client";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { setLanguage } from "../../locale";
import { ListPop, type ListPopProps } from "./ListPop";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

let host: HTMLDivElement;
let root: Root;

function mount(over: Partial<ListPopProps> = {}) {
  const props: ListPopProps = {
    names: ["工作", "生活"],
    counts: { 工作: 3 },
    selected: "工作",
    onPick: vi.fn(),
    onCreate: vi.fn(() => null),
    onClose: vi.fn(),
    onRenameList: vi.fn(async () => true),
    onDeleteList: vi.fn(),
    ...over,
  };
  act(() => root.render(<ListPop {...props} />));
  return props;
}

const byId = (id: string) => host.querySelector<HTMLElement>(`[data-testid="${id}"]`);

async function key(target: Element | null, k: string) {
  await act(async () => {
    target?.dispatchEvent(new KeyboardEvent("keydown", { key: k, bubbles: true, cancelable: true }));
  });
}

async function typeInto(target: HTMLInputElement, text: string) {
  const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value")?.set;
  await act(async () => {
    setter?.call(target, text);
    target.dispatchEvent(new Event("input", { bubbles: true }));
  });
}

async function rightClick(target: Element | null) {
  await act(async () => {
    target?.dispatchEvent(new MouseEvent("contextmenu", { bubbles: true, cancelable: true, clientX: 40, clientY: 60 }));
  });
}

beforeEach(() => {
  setLanguage("zh");
  host = document.createElement("div");
  document.body.append(host);
  root = createRoot(host);
});
afterEach(() => {
  act(() => root.unmount());
  host.remove();
});

describe("list picker", () => {
  it("shows the quota, the selection with a check and the counts", () => {
    mount();
    expect(host.querySelector(".list-pop-quota")?.textContent).toBe("2 / 20");
    const selected = byId("list-pop-row-工作");
    expect(selected?.getAttribute("aria-selected")).toBe("true");
    expect(selected?.querySelector(".list-pop-count")).toBeNull();
    expect(byId("list-pop-row-生活")?.textContent).toBe("生活0 件");
    expect(document.activeElement).toBe(byId("list-pop-search"));
  });

  it("arrows move the highlight round the rows and Return activates it", async () => {
    const p = mount();
    const search = byId("list-pop-search");
    await key(search, "ArrowUp");
    expect(byId("list-pop-row-生活")?.classList.contains("hi")).toBe(true);
    await key(search, "ArrowDown");
    expect(byId("list-pop-none")?.classList.contains("hi")).toBe(true);
    await key(search, "Enter");
    expect(p.onPick).toHaveBeenCalledWith(null);
  });

  it("Escape closes the picker without reaching the window", async () => {
    const p = mount();
    const seen = vi.fn();
    window.addEventListener("keydown", seen);
    await key(byId("list-pop-search"), "Escape");
    window.removeEventListener("keydown", seen);
    expect(p.onClose).toHaveBeenCalledOnce();
    expect(seen).not.toHaveBeenCalled();
  });

  it("the create row shows the refusal it gets back, and typing clears it", async () => {
    const p = mount({ onCreate: vi.fn(() => "最多 20 个分类") });
    const search = byId("list-pop-search") as HTMLInputElement;
    await typeInto(search, "读书");
    expect(byId("list-pop-create")?.textContent).toContain("新建「读书」");
    await key(search, "Enter");
    expect(p.onCreate).toHaveBeenCalledWith("读书");
    expect(host.querySelector(".list-pop-error")?.textContent).toBe("最多 20 个分类");
    await typeInto(search, "读书会");
    expect(host.querySelector(".list-pop-error")).toBeNull();
  });

  it("a press outside closes it, but not one on the list chip", async () => {
    const p = mount();
    const chip = document.createElement("button");
    chip.setAttribute("data-list-chip", "");
    const inner = document.createElement("span");
    chip.append(inner);
    document.body.append(chip);
    await act(async () => inner.dispatchEvent(new Event("pointerdown", { bubbles: true })));
    expect(p.onClose).not.toHaveBeenCalled();
    await act(async () => document.body.dispatchEvent(new Event("pointerdown", { bubbles: true })));
    expect(p.onClose).toHaveBeenCalledOnce();
    chip.remove();
  });
});

describe("list picker: rename and delete from the row menu", () => {
  it("Escape in the rename field ends only the rename; a second Escape closes", async () => {
    const p = mount();
    await rightClick(byId("list-pop-row-生活"));
    await act(async () => byId("list-menu-rename")?.click());
    const field = byId("list-pop-rename");
    expect(document.activeElement).toBe(field);
    await key(field, "Escape");
    expect(byId("list-pop-rename")).toBeNull();
    expect(p.onClose).not.toHaveBeenCalled();
    await key(byId("list-pop-search"), "Escape");
    expect(p.onClose).toHaveBeenCalledOnce();
  });

  it("a refused name keeps the field; an accepted one ends the rename", async () => {
    const answers = [false, true];
    const p = mount({ onRenameList: vi.fn(async () => answers.shift() ?? true) });
    await rightClick(byId("list-pop-row-生活"));
    await act(async () => byId("list-menu-rename")?.click());
    const field = byId("list-pop-rename") as HTMLInputElement;
    await typeInto(field, "工作");
    await key(field, "Enter");
    expect(byId("list-pop-rename")).not.toBeNull();
    await typeInto(field, "家");
    await key(field, "Enter");
    expect(p.onRenameList).toHaveBeenLastCalledWith("生活", "家");
    expect(byId("list-pop-rename")).toBeNull();
  });

  it("Return while an input method composes in the rename field does nothing", async () => {
    const p = mount();
    await rightClick(byId("list-pop-row-生活"));
    await act(async () => byId("list-menu-rename")?.click());
    await act(async () => {
      byId("list-pop-rename")?.dispatchEvent(new KeyboardEvent("keydown", { key: "Enter", isComposing: true, bubbles: true }));
    });
    expect(p.onRenameList).not.toHaveBeenCalled();
  });

  it("delete hands the name to the caller, who asks first", async () => {
    const p = mount();
    await rightClick(byId("list-pop-row-工作"));
    await act(async () => byId("list-menu-delete")?.click());
    expect(p.onDeleteList).toHaveBeenCalledWith("工作");
    expect(byId("list-menu")).toBeNull();
  });
});
