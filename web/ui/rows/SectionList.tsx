// The list pane's sections: a heading and a card of rows per section. Long lists are windowed
// (window.ts): only the rows near the visible part of the pane's scroller are drawn.

import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState } from "react";
import type { Section, TaskItem } from "../../core/views";
import { hasMetaLine, sectionHead, type RowEffects, type RowMenuCommand } from "./row-model";
import { isTypingTarget } from "../root/keys";
import { RowMenu } from "./RowMenu";
import { TaskRow, type RowActions } from "./TaskRow";
import { layoutSections, overscanPx, rowHeight, rowMetaHeight, rowRange, windowFrom, type SectionBox } from "./window";
import "./rows.css";

export interface SectionListProps {
  sections: Section[];
  now: number;
  nextUpId: string | null;
  selectedId: string | null;
  effects: RowEffects;
  listFilter: string | null;
  isDone: boolean;
  onSelect(item: TaskItem): void;
  onComplete(item: TaskItem): void;
  onSnooze(item: TaskItem): void;
  onEdit(item: TaskItem): void;
  onDelete(item: TaskItem): void;
  /** Lists with more rows than this are windowed; the bench compares both ways. */
  windowAbove?: number;
}

interface Viewport {
  top: number;
  bottom: number;
}

const noEffects: RowEffects = { completing: null, collapsing: null, flash: null };

function touches(e: RowEffects, id: string): boolean {
  return e.completing === id || e.collapsing === id || e.flash === id;
}

function heightOf(sectionKey: Section["key"], item: TaskItem, listFilter: string | null): number {
  return hasMetaLine(sectionKey, item, listFilter) ? rowMetaHeight : rowHeight;
}

function scrollerOf(el: HTMLElement | null): HTMLElement | null {
  return el?.closest<HTMLElement>(".pane-scroll") ?? null;
}

/** The part of the list (list coordinates) that the scroller shows, widened by the overscan. */
function viewportOf(list: HTMLElement): Viewport | null {
  const scroller = scrollerOf(list);
  if (scroller === null) return null;
  const offset = list.getBoundingClientRect().top - scroller.getBoundingClientRect().top;
  const height = scroller.clientHeight || window.innerHeight;
  return { top: -offset - overscanPx, bottom: -offset + height + overscanPx };
}

export function SectionList(props: SectionListProps) {
  const { sections, now, nextUpId, selectedId, effects, listFilter, isDone } = props;
  const listRef = useRef<HTMLDivElement | null>(null);
  const [menu, setMenu] = useState<{ item: TaskItem; x: number; y: number } | null>(null);
  // Until the scroller is measured, the window is the top of the list.
  const [viewport, setViewport] = useState<Viewport>(() => ({ top: -overscanPx, bottom: window.innerHeight + overscanPx }));

  // Handlers reach the rows through one stable object, so a new render of the root does not
  // redraw rows whose own inputs are unchanged.
  const handlers = useRef(props);
  handlers.current = props;
  const actions = useMemo<RowActions>(
    () => ({
      select: (item) => handlers.current.onSelect(item),
      complete: (item) => handlers.current.onComplete(item),
      edit: (item) => handlers.current.onEdit(item),
      menu: (item, x, y) => {
        handlers.current.onSelect(item);
        setMenu({ item, x, y });
      },
    }),
    [],
  );
  const onCommand = useCallback((command: RowMenuCommand, item: TaskItem) => {
    const h = handlers.current;
    if (command === "complete") h.onComplete(item);
    else if (command === "snooze") h.onSnooze(item);
    else if (command === "edit") h.onEdit(item);
    else h.onDelete(item);
  }, []);
  const closeMenu = useCallback(() => setMenu(null), []);

  // The menu key (or Shift+F10) opens the selected row's menu beside the row, as the keyboard's
  // way to the same commands.
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      const wanted = e.key === "ContextMenu" || (e.shiftKey && e.key === "F10");
      const id = handlers.current.selectedId;
      if (!wanted || id === null || isTypingTarget(e.target)) return;
      const row = [...(listRef.current?.querySelectorAll<HTMLElement>("[data-occ]") ?? [])].find((el) => el.dataset.occ === id);
      const item = handlers.current.sections.flatMap((sec) => sec.items).find((i) => i.occ.id === id);
      if (row === undefined || item === undefined) return;
      e.preventDefault();
      const box = row.getBoundingClientRect();
      setMenu({ item, x: box.left + 48, y: box.top + box.height / 2 });
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, []);

  const total = sections.reduce((n, s) => n + s.items.length, 0);
  const windowed = total > (props.windowAbove ?? windowFrom);
  const boxes = useMemo<SectionBox[] | null>(
    () => (windowed ? layoutSections(sections.map((s) => s.items.map((item) => heightOf(s.key, item, listFilter)))) : null),
    [windowed, sections, listFilter],
  );

  useLayoutEffect(() => {
    const list = listRef.current;
    if (!windowed || list === null) return;
    const scroller = scrollerOf(list);
    let frame = 0;
    const update = () => {
      frame = 0;
      setViewport((old) => {
        const next = viewportOf(list);
        return next === null || (next.top === old.top && next.bottom === old.bottom) ? old : next;
      });
    };
    const schedule = () => {
      if (frame === 0) frame = requestAnimationFrame(update);
    };
    update();
    scroller?.addEventListener("scroll", schedule, { passive: true });
    window.addEventListener("resize", schedule);
    return () => {
      if (frame !== 0) cancelAnimationFrame(frame);
      scroller?.removeEventListener("scroll", schedule);
      window.removeEventListener("resize", schedule);
    };
  }, [windowed]);

  // A selection moved onto a row outside the window (arrows after scrolling away) brings it in.
  useEffect(() => {
    const list = listRef.current;
    if (!windowed || boxes === null || list === null || selectedId === null) return;
    const drawn = [...list.querySelectorAll<HTMLElement>("[data-occ]")].some((el) => el.dataset.occ === selectedId);
    if (drawn) return;
    const scroller = scrollerOf(list);
    if (scroller === null) return;
    sections.forEach((s, i) => {
      const index = s.items.findIndex((item) => item.occ.id === selectedId);
      const box = boxes[i];
      if (index < 0 || box === undefined) return;
      const listTop = list.getBoundingClientRect().top - scroller.getBoundingClientRect().top + scroller.scrollTop;
      const top = listTop + box.rowsTop + (box.offsets[index] ?? 0);
      const bottom = listTop + box.rowsTop + (box.offsets[index + 1] ?? 0);
      if (top < scroller.scrollTop) scroller.scrollTop = top;
      else if (bottom > scroller.scrollTop + scroller.clientHeight) scroller.scrollTop = bottom - scroller.clientHeight;
    });
  }, [windowed, boxes, sections, selectedId]);

  return (
    <div className="sections" ref={listRef}>
      {sections.map((section, i) => {
        const head = sectionHead(section, now, isDone);
        const box = boxes?.[i];
        const range = box === undefined ? null : rowRange(box, viewport.top, viewport.bottom);
        const shown = range === null ? section.items : section.items.slice(range.start, range.end);
        const headClass = section.key === "overdue" && !isDone ? "section-title section-overdue" : "section-title";
        return (
          <section key={`${section.key}:${section.title}`} className={`section section-${section.key}`}>
            <h2 className="section-head">
              <span className={headClass}>{head.title}</span>
              {head.num !== null && <span className="section-num"> {head.num}</span>}
              {head.date !== null && <span className="section-date">{"\u00a0\u00a0" + head.date}</span>}
              <span className="section-spacer" />
              {head.count !== null && <span className="section-count">{head.count}</span>}
            </h2>
            <ul className="row-card">
              {range !== null && range.before > 0 && <li className="row-spacer" aria-hidden="true" style={{ height: range.before }} />}
              {shown.map((item) => (
                <TaskRow
                  key={item.occ.id}
                  sectionKey={section.key}
                  item={item}
                  now={now}
                  isNext={item.occ.id === nextUpId}
                  selected={item.occ.id === selectedId}
                  effects={touches(effects, item.occ.id) ? effects : noEffects}
                  listFilter={listFilter}
                  actions={actions}
                />
              ))}
              {range !== null && range.after > 0 && <li className="row-spacer" aria-hidden="true" style={{ height: range.after }} />}
            </ul>
          </section>
        );
      })}
      {menu !== null && <RowMenu item={menu.item} x={menu.x} y={menu.y} onCommand={onCommand} onClose={closeMenu} />}
    </div>
  );
}
