// The context menu of a list entry: rename, move up, move down, then delete. The host offers no
// native pop-up menu, so it is drawn in the page, with the native menu's keyboard behaviour:
// arrows move between items, Return or Space chooses, Escape or a press outside closes it.

import { useEffect, useLayoutEffect, useRef } from "react";
import { sidebarTexts } from "./texts";

export interface ListMenuProps {
  x: number;
  y: number;
  isFirst: boolean;
  isLast: boolean;
  onRename(): void;
  onMove(step: -1 | 1): void;
  onDelete(): void;
  onClose(): void;
}

export function ListMenu({ x, y, isFirst, isLast, onRename, onMove, onDelete, onClose }: ListMenuProps) {
  const t = sidebarTexts();
  const ref = useRef<HTMLDivElement | null>(null);

  const items = () => [...(ref.current?.querySelectorAll<HTMLButtonElement>("button:not(:disabled)") ?? [])];

  useLayoutEffect(() => {
    items()[0]?.focus();
  }, []);

  useEffect(() => {
    const onPress = (e: PointerEvent) => {
      if (!(e.target instanceof Node) || !ref.current?.contains(e.target)) onClose();
    };
    window.addEventListener("pointerdown", onPress, true);
    window.addEventListener("blur", onClose);
    return () => {
      window.removeEventListener("pointerdown", onPress, true);
      window.removeEventListener("blur", onClose);
    };
  }, [onClose]);

  const choose = (action: () => void) => () => {
    onClose();
    action();
  };

  return (
    <div
      ref={ref}
      className="side-menu glass"
      role="menu"
      style={{ left: x, top: y }}
      onContextMenu={(e) => e.preventDefault()}
      onKeyDown={(e) => {
        if (e.key === "Escape") {
          e.preventDefault();
          e.stopPropagation();
          onClose();
        } else if (e.key === "ArrowDown" || e.key === "ArrowUp") {
          e.preventDefault();
          e.stopPropagation();
          const all = items();
          const at = all.indexOf(document.activeElement as HTMLButtonElement);
          const next = (at + (e.key === "ArrowDown" ? 1 : -1) + all.length) % all.length;
          all[next]?.focus();
        }
      }}
    >
      <button type="button" role="menuitem" onClick={choose(onRename)}>
        {t.rename}
      </button>
      <button type="button" role="menuitem" disabled={isFirst} onClick={choose(() => onMove(-1))}>
        {t.moveUp}
      </button>
      <button type="button" role="menuitem" disabled={isLast} onClick={choose(() => onMove(1))}>
        {t.moveDown}
      </button>
      <div className="side-menu-sep" role="separator" />
      <button type="button" role="menuitem" onClick={choose(onDelete)}>
        {t.deleteList}
      </button>
    </div>
  );
}
