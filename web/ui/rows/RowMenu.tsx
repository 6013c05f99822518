// The row menu, drawn by the page at the pointer: a popup that the page places itself needs no
// triggering event from the host, so it opens in the same place under X11 and Wayland, and the
// keyboard reaches it like any other part of the window.

import { useEffect, useLayoutEffect, useRef, useState, type KeyboardEvent } from "react";
import { createPortal } from "react-dom";
import type { TaskItem } from "../../core/views";
import { isComposingKey } from "../root/keys";
import { rowMenuEntries, type RowMenuCommand } from "./row-model";
import { taskRowTexts } from "./texts";

export interface RowMenuProps {
  item: TaskItem;
  x: number;
  y: number;
  onCommand(command: RowMenuCommand, item: TaskItem): void;
  onClose(): void;
}

const margin = 6;

export function RowMenu({ item, x, y, onCommand, onClose }: RowMenuProps) {
  const t = taskRowTexts();
  const ref = useRef<HTMLDivElement | null>(null);
  const [place, setPlace] = useState({ left: x, top: y });
  const entries = rowMenuEntries(item);

  // Kept inside the window: a menu opened near the right or bottom edge opens leftwards or upwards.
  useLayoutEffect(() => {
    const el = ref.current;
    if (el === null) return;
    const w = el.offsetWidth;
    const h = el.offsetHeight;
    const left = x + w + margin > window.innerWidth ? Math.max(margin, x - w) : x;
    const top = y + h + margin > window.innerHeight ? Math.max(margin, y - h) : y;
    setPlace({ left, top });
    el.querySelector<HTMLButtonElement>("button")?.focus({ preventScroll: true });
  }, [x, y]);

  useEffect(() => {
    const away = (e: Event) => {
      if (ref.current !== null && e.target instanceof Node && ref.current.contains(e.target)) return;
      onClose();
    };
    window.addEventListener("pointerdown", away, true);
    window.addEventListener("resize", onClose);
    return () => {
      window.removeEventListener("pointerdown", away, true);
      window.removeEventListener("resize", onClose);
    };
  }, [onClose]);

  const onKeyDown = (e: KeyboardEvent) => {
    // The menu owns the keyboard while open: arrows move within it, not the selection.
    e.stopPropagation();
    if (isComposingKey(e.nativeEvent)) return;
    const buttons = [...(ref.current?.querySelectorAll<HTMLButtonElement>("button") ?? [])];
    const index = buttons.indexOf(document.activeElement as HTMLButtonElement);
    if (e.key === "Escape") {
      e.preventDefault();
      onClose();
    } else if (e.key === "ArrowDown" || e.key === "ArrowUp") {
      e.preventDefault();
      const step = e.key === "ArrowDown" ? 1 : -1;
      buttons[(index + step + buttons.length) % buttons.length]?.focus();
    } else if (e.key === "Tab") {
      e.preventDefault();
    }
  };

  const label: Record<RowMenuCommand, string> = { complete: t.complete, snooze: t.snooze, edit: t.edit, delete: t.delete };
  // On the page's body: a pane's clipping would cut the menu off, and the drawer's backdrop
  // filter would make a fixed element place itself inside the drawer.
  return createPortal(
    <div ref={ref} className="row-menu glass" role="menu" style={place} onKeyDown={onKeyDown} onContextMenu={(e) => e.preventDefault()}>
      {entries.map((entry, i) =>
        entry === null ? (
          <div key={`sep${i}`} className="row-menu-sep" role="separator" />
        ) : (
          <button
            key={entry}
            type="button"
            role="menuitem"
            className={entry === "delete" ? "row-menu-item danger" : "row-menu-item"}
            data-command={entry}
            onClick={() => {
              onClose();
              onCommand(entry, item);
            }}
          >
            {label[entry]}
          </button>
        ),
      )}
    </div>,
    document.body,
  );
}
