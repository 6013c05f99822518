// @vitest-environment jsdom
import { act } from "react";
import { createRoot, type Root } from "react-dom/client";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { buildSections, type TaskItem } from "../../core/views";
import { item, thu, useStyle } from "../format/test-fixtures";
import darkMascot from "./art/mascot-dark.svg";
import lightMascot from "./art/mascot-light.svg";
import { EmptyState } from "./EmptyState";
import { SectionList, type SectionListProps } from "./SectionList";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

const now = thu(12);
let host: HTMLElement;
let root: Root;

beforeEach(() => {
  useStyle("en12");
  host = document.createElement("div");
  document.body.append(host);
  root = createRoot(host);
});
afterEach(() => {
  act(() => root.unmount());
  host.remove();
});

function handlers() {
  return { onSelect: vi.fn(), onComplete: vi.fn(), onSnooze: vi.fn(), onEdit: vi.fn(), onDelete: vi.fn() };
}

function mount(items: TaskItem[], extra: Partial<SectionListProps> = {}) {
  const h = handlers();
  act(() =>
    root.render(
      <div className="pane-scroll">
        <SectionList
          sections={buildSections(items, now)}
          now={now}
          nextUpId={null}
          selectedId={null}
          effects={{ completing: null, collapsing: null, flash: null }}
          listFilter={null}
          isDone={false}
          {...h}
          {...extra}
        />
      </div>,
    ),
  );
  return h;
}

const row = (id: string) => host.querySelector<HTMLElement>(`.row[data-occ="${id}"]`);
const fire = (el: Element, type: string, init: MouseEventInit = {}) =>
  act(() => void el.dispatchEvent(new MouseEvent(type, { bubbles: true, cancelable: true, ...init })));

describe("rows and their gestures", () => {
  const open = item({ title: "Dentist" }, thu(15), { id: "a" });
  const done = item({ id: "t2", title: "Report" }, thu(9), { id: "b", taskId: "t2", state: "completed", completedAt: thu(9) });

  it("click selects, double click edits, the circle completes without selecting", () => {
    const h = mount([open]);
    fire(row("a")!, "click");
    expect(h.onSelect).toHaveBeenCalledTimes(1);
    fire(row("a")!, "dblclick");
    expect(h.onEdit).toHaveBeenCalledTimes(1);
    fire(row("a")!.querySelector(".check")!, "click");
    expect(h.onComplete).toHaveBeenCalledTimes(1);
    expect(h.onSelect).toHaveBeenCalledTimes(1);
  });

  it("a completed row's circle is disabled and labelled completed", () => {
    mount([done], { isDone: true });
    const check = row("b")!.querySelector<HTMLButtonElement>(".check")!;
    expect(check.disabled).toBe(true);
    expect(check.getAttribute("aria-label")).toBe("Completed");
  });

  it.each([
    ["complete", "onComplete"],
    ["snooze", "onSnooze"],
    ["edit", "onEdit"],
    ["delete", "onDelete"],
  ] as const)("the row menu's %s calls %s with the item and closes", (command, handler) => {
    const h = mount([open]);
    fire(row("a")!, "contextmenu", { clientX: 40, clientY: 50 });
    expect(h.onSelect).toHaveBeenCalledWith(open);
    const button = document.querySelector<HTMLButtonElement>(`.row-menu [data-command="${command}"]`)!;
    fire(button, "click");
    expect(h[handler]).toHaveBeenCalledWith(open);
    expect(document.querySelector(".row-menu")).toBeNull();
  });

  it("Escape closes the menu without reaching the window", () => {
    mount([open]);
    const seen = vi.fn();
    window.addEventListener("keydown", seen);
    fire(row("a")!, "contextmenu");
    act(() => void document.querySelector(".row-menu")!.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape", bubbles: true })));
    window.removeEventListener("keydown", seen);
    expect(document.querySelector(".row-menu")).toBeNull();
    expect(seen).not.toHaveBeenCalled();
  });

  it("the menu key opens the selected row's menu", () => {
    mount([open], { selectedId: "a" });
    act(() => void window.dispatchEvent(new KeyboardEvent("keydown", { key: "F10", shiftKey: true })));
    expect([...document.querySelectorAll<HTMLElement>(".row-menu [data-command]")].map((b) => b.dataset.command)).toEqual([
      "complete",
      "snooze",
      "edit",
      "delete",
    ]);
  });

  it("the completion burst shows only while the row completes", () => {
    mount([open], { effects: { completing: "a", collapsing: null, flash: null } });
    expect(row("a")!.querySelectorAll(".burst-p")).toHaveLength(6);
    expect(row("a")!.classList.contains("is-completing")).toBe(true);
    mount([open]);
    expect(row("a")!.querySelector(".burst")).toBeNull();
  });
});

describe("long lists", () => {
  const many = Array.from({ length: 5000 }, (_, i) => item({ id: `t${i}` }, thu(13) + i * 1000, { id: `o${i}`, taskId: `t${i}` }));

  it("draw only a window of rows, with spacers standing for the rest", () => {
    mount(many);
    const drawn = host.querySelectorAll(".row").length;
    expect(drawn).toBeGreaterThan(10);
    expect(drawn).toBeLessThan(200);
    const spacer = host.querySelector<HTMLElement>(".row-spacer")!;
    expect(parseInt(spacer.style.height, 10)).toBe((5000 - drawn) * 52);
  });

  it("short lists draw every row", () => {
    mount(many.slice(0, 150));
    expect(host.querySelectorAll(".row")).toHaveLength(150);
    expect(host.querySelector(".row-spacer")).toBeNull();
  });
});

describe("empty state", () => {
  it.each([
    ["light", lightMascot],
    ["dark", darkMascot],
  ] as const)("shows the %s mascot", (scheme, picture) => {
    expect(lightMascot).not.toBe(darkMascot);
    act(() => root.render(<EmptyState text="Nothing here" scheme={scheme} />));
    const img = host.querySelector<HTMLImageElement>(".empty-hero")!;
    expect(img.getAttribute("src")).toBe(picture);
    expect(img.alt).toBe("");
    expect(host.querySelector("[data-testid=empty-state]")!.textContent).toBe("Nothing here");
  });
});
