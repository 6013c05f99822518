// @vitest-environment jsdom
import { act } from "react";
import { createRoot, type Root } from "react-dom/client";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { TaskItem } from "../../core/views";
import { item, thu, useStyle } from "../format/test-fixtures";
import { DetailEdit } from "./DetailEdit";
import { DetailStack, detailLeaveMs } from "./DetailStack";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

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
  vi.useRealTimers();
});

function edit(it0: TaskItem, onSave = vi.fn(async () => true)) {
  const onCancelEdit = vi.fn();
  act(() =>
    root.render(<DetailEdit item={it0} listNames={["Work"]} onSave={onSave} onCancelEdit={onCancelEdit} onDelete={vi.fn()} onOpenMaps={vi.fn()} />),
  );
  return { onSave, onCancelEdit };
}

const q = <T extends Element = HTMLElement>(css: string) => host.querySelector<T>(css);
const save = () => q<HTMLButtonElement>("button[type=submit]")!;

/** Sets an input's value the way typing does, so React sees the change. */
function type(el: HTMLInputElement, value: string) {
  const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value")!.set!;
  act(() => {
    setter.call(el, value);
    el.dispatchEvent(new Event("input", { bubbles: true }));
  });
}
function key(el: Element, init: KeyboardEventInit) {
  act(() => void el.dispatchEvent(new KeyboardEvent("keydown", { bubbles: true, cancelable: true, ...init })));
}
const click = (el: Element) => act(() => void el.dispatchEvent(new MouseEvent("click", { bubbles: true })));

describe("editor", () => {
  const repeating = item({ title: "Stand-up", recurrence: { freq: "daily" } }, thu(9, 30));
  const oneOff = item({ title: "Dentist", leadMin: 30 }, thu(15));

  it("opens with the title selected", () => {
    edit(oneOff);
    const title = q<HTMLInputElement>(".title-input")!;
    expect(document.activeElement).toBe(title);
    expect([title.selectionStart, title.selectionEnd]).toEqual([0, "Dentist".length]);
  });

  it("turning keep-repeat off shows the date and relabels the block; on again hides it and keeps the time enabled", () => {
    edit(repeating);
    expect(q("[data-testid=edit-date]")).toBeNull();
    expect(q(".edit-label")!.textContent).toBe("Time of day");
    click(q("[role=switch]")!);
    expect(q("[data-testid=edit-date]")).not.toBeNull();
    expect(q(".edit-label")!.textContent).toBe("Time");
    click(q("[role=switch]")!);
    expect(q<HTMLInputElement>("[data-testid=edit-time]")!.disabled).toBe(false);
  });

  it("clearing the time with clear-time empties date and time and disables the time input", () => {
    edit(oneOff);
    const clear = [...host.querySelectorAll("button")].find((b) => b.textContent === "Clear time (make it a Note)")!;
    click(clear);
    expect(q<HTMLInputElement>("[data-testid=edit-date]")!.value).toBe("");
    expect(q<HTMLInputElement>("[data-testid=edit-time]")!.disabled).toBe(true);
    expect(q("[data-testid=edit-lead]")).toBeNull();
  });

  it.each([
    ["an unreadable date", "[data-testid=edit-date]", "2026-03-"],
    ["a time field that lost its date", "[data-testid=edit-date]", ""],
  ])("%s keeps Save disabled and Return does not save", (_, css, value) => {
    const { onSave } = edit(oneOff);
    type(q<HTMLInputElement>(css)!, value);
    expect(save().disabled).toBe(true);
    key(q(".title-input")!, { key: "Enter" });
    expect(onSave).not.toHaveBeenCalled();
  });

  it("an end before the start is on the next day", () => {
    edit(item({}, thu(22)));
    type(q<HTMLInputElement>("[data-testid=edit-end]")!, "01:00");
    expect(host.textContent).toContain("next day");
    expect(q("[data-testid=edit-clear-end]")).not.toBeNull();
  });

  it("Return saves the draft with the custom lead; a blank custom text disables Save without the error", async () => {
    const { onSave } = edit(oneOff);
    click(q("[data-testid=edit-lead-custom]")!);
    const custom = q<HTMLInputElement>("[data-testid=edit-lead-custom-minutes]")!;
    expect(save().disabled).toBe(true);
    expect(host.textContent).not.toContain("Enter a valid whole number");
    type(custom, "abc");
    expect(host.textContent).toContain("Enter a valid whole number");
    type(custom, "90");
    expect(q("[data-testid=edit-lead-custom]")!.textContent).toBe("90 min");
    await act(async () => void q(".title-input")!.dispatchEvent(new KeyboardEvent("keydown", { key: "Enter", bubbles: true, cancelable: true })));
    expect(onSave).toHaveBeenCalledWith(oneOff, expect.objectContaining({ title: "Dentist", leadMin: 90 }));
  });

  it.each([
    ["isComposing", { isComposing: true }],
    ["key code 229", { keyCode: 229 }],
  ])("Return and Escape do nothing while an input method composes (%s)", (_, composing) => {
    const { onSave, onCancelEdit } = edit(oneOff);
    const seen = vi.fn();
    window.addEventListener("keydown", seen);
    key(q(".title-input")!, { key: "Enter", ...composing });
    key(q(".title-input")!, { key: "Escape", ...composing });
    window.removeEventListener("keydown", seen);
    expect(onSave).not.toHaveBeenCalled();
    expect(onCancelEdit).not.toHaveBeenCalled();
    expect(seen).not.toHaveBeenCalled();
  });

  it("Escape closes the new-list field first, then cancels; the window never sees it", () => {
    const { onCancelEdit } = edit(oneOff);
    const seen = vi.fn();
    window.addEventListener("keydown", seen);
    click([...host.querySelectorAll("button")].find((b) => b.textContent === "New List")!);
    key(q("[aria-label='New list name']")!, { key: "Escape" });
    expect(q("[aria-label='New list name']")).toBeNull();
    expect(onCancelEdit).not.toHaveBeenCalled();
    key(q(".title-input")!, { key: "Escape" });
    window.removeEventListener("keydown", seen);
    expect(onCancelEdit).toHaveBeenCalledTimes(1);
    expect(seen).not.toHaveBeenCalled();
  });

  it("Return in the new-list field chooses the list instead of saving", () => {
    const { onSave } = edit(oneOff);
    click([...host.querySelectorAll("button")].find((b) => b.textContent === "New List")!);
    const field = q<HTMLInputElement>("[aria-label='New list name']")!;
    type(field, "work");
    key(field, { key: "Enter" });
    expect(onSave).not.toHaveBeenCalled();
    expect(q("[role=radiogroup][aria-label=List] [aria-checked=true]")!.textContent).toBe("#Work");
  });
});

describe("detail stack", () => {
  const a = item({ title: "A" }, thu(15), { id: "a" });
  const b = item({ id: "t2", title: "B" }, thu(16), { id: "b", taskId: "t2" });
  const render = (selected: TaskItem | null, editing = false) =>
    act(() =>
      root.render(
        <DetailStack
          item={selected}
          now={thu(12)}
          editing={editing}
          listNames={[]}
          emptyText="Select a task"
          onEdit={vi.fn()}
          onSave={vi.fn(async () => true)}
          onComplete={vi.fn()}
          onSnooze={vi.fn()}
          onDelete={vi.fn()}
          onStopEditing={vi.fn()}
          onOpenMaps={vi.fn()}
        />,
      ),
    );

  it("fades the previous item out for the leave time when another is selected, not when one first appears", () => {
    vi.useFakeTimers();
    render(null);
    expect(q("[data-testid=detail-empty]")!.textContent).toBe("Select a task");
    render(a);
    expect(q(".detail-leave")).toBeNull();
    render(b);
    expect(q(".detail-leave .detail-title")!.textContent).toBe("A");
    expect(q(".detail-enter .detail-title")!.textContent).toBe("B");
    act(() => void vi.advanceTimersByTime(detailLeaveMs));
    expect(q(".detail-leave")).toBeNull();
  });

  it("shows the editor while editing and the read-only view otherwise", () => {
    render(a, true);
    expect(q("[data-testid=detail-edit]")).not.toBeNull();
    render(a, false);
    expect(q("[data-testid=detail-view]")).not.toBeNull();
  });
});
