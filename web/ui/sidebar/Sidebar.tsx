// The left pane: the brand, the five fixed views with their counts, the user's lists (created,
// renamed, moved, deleted and reordered by dragging here) and a footer with the sync status,
// the settings button and the collapse button. Collapsed, it shows icons only and explains each
// entry with a tooltip after a pause.

import { useCallback, useEffect, useLayoutEffect, useRef, useState, type CSSProperties, type MouseEvent as ReactMouseEvent, type PointerEvent as ReactPointerEvent, type ReactNode } from "react";
import { createPortal } from "react-dom";
import type { View, ViewCounts } from "../../core/views";
import type { SyncStatusLine } from "../format/sync-status";
import { Icon } from "../icons";
import { sidebarStatusPollMs } from "../sync/status-poll";
import { useSyncStatus } from "../sync/use-sync-status";
import { dropLineSide, moveListDrag, rowPitch, startListDrag, type ListDrag } from "./drag";
import { ListMenu } from "./ListMenu";
import { ListNameInput } from "./ListNameInput";
import { listInitial, sidebarTexts, smartViewLabel, smartViews, tooltipText, viewKey } from "./texts";
import "./sidebar.css";

export const tooltipDelayMs = 400;

/**
 * What the root hands the sidebar (its slot's props; declared here too because the slot table
 * imports this component, and the compiler checks the two agree where the slot is filled).
 */
export interface SidebarProps {
  view: View;
  counts: ViewCounts;
  listNames: string[];
  collapsed: boolean;
  settingsOpen: boolean;
  onView(view: View): void;
  onToggle(): void;
  onSettings(): void;
  onAddList(name: string): Promise<boolean>;
  onRenameList(oldName: string, newName: string): Promise<boolean>;
  onDeleteList(name: string): Promise<boolean>;
  onMoveList(name: string, step: -1 | 1): Promise<boolean>;
  onReorderList(from: number, to: number): Promise<boolean>;
}

type Editor = { kind: "none" } | { kind: "new" } | { kind: "rename"; name: string };
interface Tip {
  text: string;
  left: number;
  top: number;
}
interface Highlight {
  top: number;
  height: number;
}
interface MenuAt {
  name: string;
  index: number;
  x: number;
  y: number;
}
/** Row boxes measured when a drag starts, relative to the list container. */
interface Rows {
  tops: number[];
  heights: number[];
}

const closedEditor: Editor = { kind: "none" };

function BrandStar() {
  return (
    <span className="brand-star" aria-hidden="true">
      ✦
    </span>
  );
}

interface EntryProps {
  navKey: string;
  label: string;
  icon: ReactNode;
  on: boolean;
  count: number | null;
  alert?: boolean;
  className?: string;
  style?: CSSProperties;
  collapsed: boolean;
  onClick(): void;
  onTip(el: HTMLElement | null, text: string): void;
  onPointerDown?(e: ReactPointerEvent<HTMLButtonElement>): void;
  onContextMenu?(e: ReactMouseEvent<HTMLButtonElement>): void;
}

function Entry(p: EntryProps) {
  const shown = p.count !== null && p.count > 0;
  const classes = ["nav-item", p.on ? "on" : "", p.className ?? ""].filter(Boolean).join(" ");
  return (
    <button
      type="button"
      className={classes}
      style={p.style}
      data-nav-key={p.navKey}
      aria-current={p.on ? "page" : undefined}
      aria-label={p.label}
      onClick={p.onClick}
      onPointerDown={p.onPointerDown}
      onContextMenu={p.onContextMenu}
      onPointerEnter={(e) => p.collapsed && p.onTip(e.currentTarget, tooltipText(p.label, p.count))}
      onPointerLeave={() => p.onTip(null, "")}
    >
      {p.icon}
      <span className="nav-label">{p.label}</span>
      {shown && !p.alert && <span className="nav-count">{p.count}</span>}
      {shown && p.alert && (
        <>
          <span className="nav-alert">{p.count}</span>
          <span className="nav-dot" aria-hidden="true" />
        </>
      )}
    </button>
  );
}

/** The sidebar with the sync status line read every 30 s and on window focus. */
export function Sidebar(props: SidebarProps) {
  const sync = useSyncStatus(sidebarStatusPollMs);
  return <SidebarView {...props} sync={sync} />;
}

export function SidebarView(props: SidebarProps & { sync: SyncStatusLine }) {
  const { view, counts, listNames, collapsed, settingsOpen, sync } = props;
  const t = sidebarTexts();
  const [editor, setEditor] = useState<Editor>(closedEditor);
  const [tip, setTip] = useState<Tip | null>(null);
  const [highlight, setHighlight] = useState<Highlight | null>(null);
  const [drag, setDrag] = useState<ListDrag | null>(null);
  const [menu, setMenu] = useState<MenuAt | null>(null);
  const navRef = useRef<HTMLElement | null>(null);
  const scrollRef = useRef<HTMLDivElement | null>(null);
  const listsRef = useRef<HTMLDivElement | null>(null);
  const tipTimer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const dragRef = useRef<ListDrag | null>(null);
  const rowsRef = useRef<Rows>({ tops: [], heights: [] });
  const swallowClick = useRef(false);
  const latest = useRef(props);
  latest.current = props;

  const currentKey = viewKey(view);

  const hideTip = useCallback(() => {
    if (tipTimer.current !== null) clearTimeout(tipTimer.current);
    tipTimer.current = null;
    setTip(null);
  }, []);

  const onTip = useCallback(
    (el: HTMLElement | null, text: string) => {
      hideTip();
      if (el === null || dragRef.current?.active === true) return;
      tipTimer.current = setTimeout(() => {
        tipTimer.current = null;
        const r = el.getBoundingClientRect();
        setTip({ text, left: r.right + 10, top: r.top + r.height / 2 });
      }, tooltipDelayMs);
    },
    [hideTip],
  );

  useEffect(() => hideTip, [hideTip]);
  useEffect(() => {
    if (!collapsed) hideTip();
  }, [collapsed, hideTip]);

  // The highlight slides to the current entry after the entries it depends on have moved.
  const listsKey = listNames.join("\n");
  useLayoutEffect(() => {
    const scroller = scrollRef.current;
    if (scroller === null || settingsOpen) {
      setHighlight(null);
      return;
    }
    const entry = [...scroller.querySelectorAll<HTMLElement>("[data-nav-key]")].find((el) => el.dataset.navKey === currentKey);
    if (entry === undefined) {
      setHighlight(null);
      return;
    }
    // Entries sit in their own positioned groups, so their offsets are measured from the scroller.
    const box = entry.getBoundingClientRect();
    const top = box.top - scroller.getBoundingClientRect().top + scroller.scrollTop;
    setHighlight({ top, height: box.height });
  }, [currentKey, listsKey, collapsed, editor, settingsOpen]);

  // --- reordering by dragging

  const endDrag = useCallback((commit: boolean) => {
    const d = dragRef.current;
    dragRef.current = null;
    setDrag(null);
    if (d === null) return;
    if (d.active) swallowClick.current = true;
    if (commit && d.active && d.to !== d.from) void latest.current.onReorderList(d.from, d.to);
  }, []);

  const tracking = drag !== null;
  useEffect(() => {
    if (!tracking) return;
    const onMove = (e: PointerEvent) => {
      const d = dragRef.current;
      if (d === null) return;
      const rows = rowsRef.current;
      const next = moveListDrag(d, e.clientY, rowPitch(rows.tops, rows.heights[0] ?? null), latest.current.listNames.length);
      if (next.active && !d.active) hideTip();
      dragRef.current = next;
      setDrag(next);
    };
    const onUp = () => endDrag(true);
    const onKey = (e: KeyboardEvent) => {
      if (e.key !== "Escape") return;
      e.preventDefault();
      e.stopPropagation();
      endDrag(false);
    };
    window.addEventListener("pointermove", onMove);
    window.addEventListener("pointerup", onUp);
    window.addEventListener("pointercancel", onUp);
    window.addEventListener("keydown", onKey, true);
    return () => {
      window.removeEventListener("pointermove", onMove);
      window.removeEventListener("pointerup", onUp);
      window.removeEventListener("pointercancel", onUp);
      window.removeEventListener("keydown", onKey, true);
    };
  }, [tracking, endDrag, hideTip]);

  const onListPress = (index: number) => (e: ReactPointerEvent<HTMLButtonElement>) => {
    if (e.button !== 0) return;
    const started = startListDrag(index, e.clientY, listNames.length, editor.kind !== "none");
    if (started === null) return;
    const container = listsRef.current;
    const base = container?.getBoundingClientRect().top ?? 0;
    const rows = [...(container?.querySelectorAll<HTMLElement>(":scope > .nav-item[data-nav-key]") ?? [])].map((el) =>
      el.getBoundingClientRect(),
    );
    rowsRef.current = { tops: rows.map((r) => r.top - base), heights: rows.map((r) => r.height) };
    dragRef.current = started;
    setDrag(started);
  };

  const choose = (next: View) => () => {
    if (swallowClick.current) {
      swallowClick.current = false;
      return;
    }
    props.onView(next);
  };

  // A new press starts afresh: a drag that ended without a click leaves nothing to swallow.
  const clearSwallow = () => {
    swallowClick.current = false;
  };

  const openMenu = (name: string, index: number) => (e: ReactMouseEvent<HTMLButtonElement>) => {
    e.preventDefault();
    hideTip();
    // The menu key gives no pointer position: the menu opens beside the entry.
    let { clientX: x, clientY: y } = e;
    if (x === 0 && y === 0) {
      const r = e.currentTarget.getBoundingClientRect();
      x = r.left + r.width / 2;
      y = r.bottom;
    }
    setMenu({ name, index, x, y });
  };
  const closeMenu = useCallback(() => setMenu(null), []);

  const addList = () => {
    hideTip();
    if (collapsed) props.onToggle();
    setEditor({ kind: "new" });
  };

  const side = dragRef.current === null ? null : dropLineSide(dragRef.current);
  const rows = rowsRef.current;
  let dropTop: number | null = null;
  if (drag !== null && side !== null) {
    const top = rows.tops[drag.to] ?? 0;
    dropTop = side === "below" ? top + (rows.heights[drag.to] ?? 0) + 1 : top - 1;
  }

  // The tooltip and the menu float over the panes: the sidebar's frosted glass clips what it
  // holds, so they live at the window root instead.
  const floating = (node: ReactNode) => {
    const host = navRef.current?.closest(".app") ?? document.body;
    return createPortal(node, host);
  };

  const navClass = ["sidebar", "frost", collapsed ? "collapsed" : ""].filter(Boolean).join(" ");
  return (
    <nav ref={navRef} className={navClass} aria-label={t.sidebar} data-drag-region onPointerDownCapture={clearSwallow}>
      <div className="side-lights" data-drag-region />
      <div className="side-brand" data-drag-region>
        <BrandStar />
        <span className="brand-word">Mirelo</span>
      </div>
      <div className="side-scroll" ref={scrollRef}>
        {highlight !== null && <div className="side-sel" style={{ top: highlight.top, height: highlight.height }} aria-hidden="true" />}
        <div className="nav">
          {smartViews.map((v) => {
            const label = smartViewLabel(v);
            return (
              <Entry
                key={v.kind}
                navKey={v.kind}
                label={label}
                icon={<Icon name={v.icon} size={17} />}
                on={!settingsOpen && currentKey === v.kind}
                count={v.count(counts)}
                alert={v.kind === "overdue"}
                collapsed={collapsed}
                onClick={choose({ kind: v.kind })}
                onTip={onTip}
              />
            );
          })}
        </div>
        <div className="nav-head">
          <span className="nav-head-label">{t.lists}</span>
          <button type="button" className="side-btn nav-add" title={t.newList} aria-label={t.newList} onClick={addList}>
            <Icon name="add" size={16} />
          </button>
        </div>
        <div className="nav nav-lists" ref={listsRef}>
          {listNames.map((name, index) => {
            if (editor.kind === "rename" && editor.name === name) {
              return (
                <ListNameInput
                  key={`edit:${name}`}
                  initial={name}
                  label={t.renameList(name)}
                  onCommit={async (text) => {
                    const ok = await props.onRenameList(name, text);
                    if (ok) setEditor(closedEditor);
                    return ok;
                  }}
                  onCancel={() => setEditor(closedEditor)}
                />
              );
            }
            const key = `list:${name}`;
            const dragging = drag !== null && drag.active && drag.from === index;
            return (
              <Entry
                key={key}
                navKey={key}
                label={name}
                icon={
                  <span className="hash" aria-hidden="true">
                    <span className="hash-sign">#</span>
                    <span className="hash-initial">{listInitial(name)}</span>
                  </span>
                }
                on={!settingsOpen && currentKey === key}
                count={counts.byList[name] ?? 0}
                className={dragging ? "dragging" : undefined}
                style={dragging ? { transform: `translateY(${drag.offset}px)` } : undefined}
                collapsed={collapsed}
                onClick={choose({ kind: "list", name })}
                onTip={onTip}
                onPointerDown={onListPress(index)}
                onContextMenu={openMenu(name, index)}
              />
            );
          })}
          {dropTop !== null && <div className="nav-drop-line" data-testid="nav-drop-line" style={{ top: dropTop }} aria-hidden="true" />}
          {editor.kind === "new" && (
            <ListNameInput
              initial=""
              label={t.newListName}
              onCommit={async (text) => {
                const ok = await props.onAddList(text);
                if (ok) setEditor(closedEditor);
                return ok;
              }}
              onCancel={() => setEditor(closedEditor)}
            />
          )}
        </div>
      </div>
      <div className="side-foot">
        <div className={sync.ok ? "side-status" : "side-status bad"} title={sync.text}>
          <Icon name={sync.ok ? "cloud-done-outline" : "cloud-offline-outline"} size={14} />
          <span className="side-sync">{sync.text}</span>
        </div>
        <div className="side-buttons">
          <button
            type="button"
            className={settingsOpen ? "side-btn on" : "side-btn"}
            title={t.settingsTitle}
            aria-label={t.settings}
            aria-pressed={settingsOpen}
            onClick={props.onSettings}
          >
            <Icon name="settings-outline" size={17} />
          </button>
          <button
            type="button"
            className="side-btn"
            title={collapsed ? t.expandTitle : t.collapseTitle}
            aria-label={collapsed ? t.expand : t.collapse}
            onClick={() => {
              hideTip();
              props.onToggle();
            }}
          >
            <Icon name="browsers-outline" size={17} />
          </button>
        </div>
      </div>
      {tip !== null &&
        floating(
          <div className="side-tip glass" role="tooltip" style={{ left: tip.left, top: tip.top }}>
            {tip.text}
          </div>,
        )}
      {menu !== null &&
        floating(
          <ListMenu
          x={menu.x}
          y={menu.y}
          isFirst={menu.index === 0}
          isLast={menu.index === listNames.length - 1}
          onClose={closeMenu}
          onRename={() => setEditor({ kind: "rename", name: menu.name })}
          onMove={(step) => void props.onMoveList(menu.name, step)}
            onDelete={() => void props.onDeleteList(menu.name)}
          />,
        )}
    </nav>
  );
}
