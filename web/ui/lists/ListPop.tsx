// The list picker: a popover above the composer's list chip to search the lists, pick one (or
// none) for the line, name a new one, and rename or delete a list from a right-click menu. It
// only reports choices; the caller decides what they mean.

import { useEffect, useLayoutEffect, useMemo, useRef, useState, type KeyboardEvent, type MouseEvent } from "react";
import { maxLists } from "../../core/lists";
import { Icon } from "../icons";
import { isComposingKey } from "../root/ime";
import { isSelectedRow, listPopQuota, listPopRows, listPopTexts, rowKey, type ListPopRow } from "./list-pop";
import "./lists.css";

export interface ListPopProps {
  /** The lists to offer, in order. */
  names: readonly string[];
  counts: Readonly<Record<string, number>>;
  /** Null: the none row is the selection. */
  selected: string | null;
  onPick(name: string | null): void;
  /** Answers the error text to show, or null when the name was taken. */
  onCreate(name: string): string | null;
  onClose(): void;
  /** Answers whether the rename went through; a refused name keeps the field open. */
  onRenameList(oldName: string, newName: string): Promise<boolean>;
  /** The caller asks for confirmation. */
  onDeleteList(name: string): void;
}

/** An element carrying this attribute (or inside one) opens and closes the picker itself. */
export const listChipAttribute = "data-list-chip";

interface MenuAt {
  name: string;
  x: number;
  y: number;
}

export function ListPop(props: ListPopProps) {
  const { names, counts, selected, onPick, onCreate, onClose, onRenameList, onDeleteList } = props;
  const t = listPopTexts();
  const [search, setSearch] = useState("");
  const [highlight, setHighlight] = useState(0);
  const [error, setError] = useState<string | null>(null);
  const [renaming, setRenaming] = useState<string | null>(null);
  const [menu, setMenu] = useState<MenuAt | null>(null);
  const root = useRef<HTMLDivElement | null>(null);
  const searchField = useRef<HTMLInputElement | null>(null);
  const rows = useMemo(() => listPopRows(search, names), [search, names]);
  const latest = useRef(onClose);
  latest.current = onClose;

  useLayoutEffect(() => searchField.current?.focus(), []);

  // A press anywhere else closes the picker, except on the list chip, which toggles it.
  useEffect(() => {
    const onPress = (e: PointerEvent) => {
      const target = e.target;
      if (!(target instanceof Element)) return;
      if (root.current?.contains(target) || target.closest(`[${listChipAttribute}]`) !== null) return;
      latest.current();
    };
    document.addEventListener("pointerdown", onPress, true);
    return () => document.removeEventListener("pointerdown", onPress, true);
  }, []);

  const activate = (row: ListPopRow) => {
    if (row.kind === "none") onPick(null);
    else if (row.kind === "list") onPick(row.name);
    else setError(onCreate(row.name));
  };

  const onSearchKey = (e: KeyboardEvent<HTMLInputElement>) => {
    if (isComposingKey(e)) return;
    if (e.key === "ArrowDown" || e.key === "ArrowUp") {
      e.preventDefault();
      if (rows.length > 0) setHighlight((h) => (h + (e.key === "ArrowDown" ? 1 : rows.length - 1)) % rows.length);
    } else if (e.key === "Enter") {
      e.preventDefault();
      const row = rows[highlight];
      if (row !== undefined) activate(row);
    } else if (e.key === "Escape") {
      e.preventDefault();
      e.stopPropagation();
      onClose();
    }
  };

  const onRowMenu = (e: MouseEvent, name: string) => {
    e.preventDefault();
    // Placed inside the popover, whose own blur and shadow make it the menu's frame.
    const box = root.current?.getBoundingClientRect();
    setMenu({ name, x: e.clientX - (box?.left ?? 0), y: e.clientY - (box?.top ?? 0) });
  };

  return (
    <div className="list-pop" role="dialog" aria-label={t.title} data-testid="list-pop" ref={root}>
      <div className="list-pop-head">
        <span className="list-pop-title">{t.title}</span>
        <span className="list-pop-quota">{listPopQuota(names.length)}</span>
      </div>
      <label className="list-pop-search">
        <Icon name="search" size={13} />
        <input
          ref={searchField}
          value={search}
          placeholder={names.length === 0 ? t.searchEmpty : t.search}
          aria-label={t.searchA11y}
          spellCheck={false}
          data-testid="list-pop-search"
          onChange={(e) => {
            setSearch(e.target.value);
            setHighlight(0);
            setError(null);
          }}
          onKeyDown={onSearchKey}
        />
      </label>
      {error !== null && <div className="field-error list-pop-error">{error}</div>}
      <div className="list-pop-rows" role="listbox" aria-label={t.title}>
        {rows.map((row, index) =>
          row.kind === "list" && renaming === row.name ? (
            <RenameField
              key={rowKey(row)}
              name={row.name}
              onDone={() => {
                setRenaming(null);
                searchField.current?.focus();
              }}
              onRenameList={onRenameList}
            />
          ) : (
            <Row
              key={rowKey(row)}
              row={row}
              selected={isSelectedRow(row, selected)}
              highlighted={index === highlight}
              count={row.kind === "list" ? (counts[row.name] ?? 0) : 0}
              onHover={() => setHighlight(index)}
              onActivate={() => activate(row)}
              onMenu={row.kind === "list" ? (e) => onRowMenu(e, row.name) : undefined}
            />
          ),
        )}
      </div>
      {names.length === 0 && search === "" && <div className="list-pop-empty">{t.emptyText(maxLists)}</div>}
      <div className="list-pop-foot">{t.foot}</div>
      {menu !== null && (
        <RowMenu
          at={menu}
          onClose={() => {
            setMenu(null);
            searchField.current?.focus();
          }}
          onRename={() => {
            setMenu(null);
            setRenaming(menu.name);
          }}
          onDelete={() => {
            setMenu(null);
            onDeleteList(menu.name);
          }}
        />
      )}
    </div>
  );
}

interface RowProps {
  row: ListPopRow;
  selected: boolean;
  highlighted: boolean;
  count: number;
  onHover(): void;
  onActivate(): void;
  onMenu: ((e: MouseEvent) => void) | undefined;
}

function Row({ row, selected, highlighted, count, onHover, onActivate, onMenu }: RowProps) {
  const t = listPopTexts();
  const pressed = useRef(0);
  const classes = ["list-pop-row", row.kind, selected ? "sel" : "", highlighted ? "hi" : ""].filter(Boolean).join(" ");
  const testId = row.kind === "create" ? "list-pop-create" : row.kind === "none" ? "list-pop-none" : `list-pop-row-${row.name}`;
  return (
    <button
      type="button"
      role="option"
      className={classes}
      aria-selected={selected}
      data-testid={testId}
      tabIndex={-1}
      onMouseEnter={onHover}
      // The search field keeps the focus, so typing and the arrow keys go on working.
      onMouseDown={(e) => e.preventDefault()}
      onPointerDown={(e) => (pressed.current = e.button)}
      // The engine may report the release of a right click as a main-button click, sometimes
      // without its press; only a press of the main button picks.
      onClick={() => {
        if (pressed.current === 0) onActivate();
      }}
      onContextMenu={(e) => {
        pressed.current = 2;
        onMenu?.(e);
      }}
    >
      {row.kind === "create" ? (
        <>
          <Icon name="add" size={14} />
          <span className="list-pop-label">{t.create(row.name)}</span>
          <span className="list-pop-key">↩︎</span>
        </>
      ) : (
        <>
          <span className="list-pop-label">{row.kind === "none" ? t.none : row.name}</span>
          {selected ? <Icon name="checkmark" size={14} /> : row.kind === "list" && <span className="list-pop-count">{t.count(count)}</span>}
        </>
      )}
    </button>
  );
}

function RenameField({ name, onDone, onRenameList }: { name: string; onDone(): void; onRenameList: ListPopProps["onRenameList"] }) {
  const t = listPopTexts();
  const [value, setValue] = useState(name);
  const field = useRef<HTMLInputElement | null>(null);
  const busy = useRef(false);
  useLayoutEffect(() => {
    field.current?.focus();
    field.current?.select();
  }, []);
  const onKey = async (e: KeyboardEvent<HTMLInputElement>) => {
    if (isComposingKey(e)) return;
    if (e.key === "Escape") {
      // Only the rename ends; the picker stays open for a second Escape.
      e.preventDefault();
      e.stopPropagation();
      onDone();
    } else if (e.key === "Enter") {
      e.preventDefault();
      e.stopPropagation();
      if (busy.current) return;
      busy.current = true;
      const ok = await onRenameList(name, value).finally(() => (busy.current = false));
      if (ok) onDone();
    }
  };
  return (
    <input
      ref={field}
      className="list-pop-rename"
      value={value}
      aria-label={t.renameA11y}
      spellCheck={false}
      data-testid="list-pop-rename"
      onChange={(e) => setValue(e.target.value)}
      onKeyDown={(e) => void onKey(e)}
      onBlur={() => {
        if (!busy.current) onDone();
      }}
    />
  );
}

function RowMenu({ at, onClose, onRename, onDelete }: { at: MenuAt; onClose(): void; onRename(): void; onDelete(): void }) {
  const t = listPopTexts();
  const menu = useRef<HTMLDivElement | null>(null);
  useLayoutEffect(() => menu.current?.querySelector<HTMLButtonElement>("button")?.focus(), []);
  useEffect(() => {
    const onPress = (e: PointerEvent) => {
      if (e.target instanceof Node && menu.current?.contains(e.target)) return;
      onClose();
    };
    document.addEventListener("pointerdown", onPress, true);
    return () => document.removeEventListener("pointerdown", onPress, true);
  }, [onClose]);
  const onKey = (e: KeyboardEvent) => {
    const items = [...(menu.current?.querySelectorAll<HTMLButtonElement>("button") ?? [])];
    const at = items.indexOf(document.activeElement as HTMLButtonElement);
    if (e.key === "Escape") {
      e.preventDefault();
      e.stopPropagation();
      onClose();
    } else if (e.key === "ArrowDown" || e.key === "ArrowUp") {
      e.preventDefault();
      const step = e.key === "ArrowDown" ? 1 : items.length - 1;
      items[(at + step) % items.length]?.focus();
    }
  };
  return (
    <div className="ctx-menu" role="menu" ref={menu} style={{ left: at.x, top: at.y }} onKeyDown={onKey} data-testid="list-menu">
      <button type="button" role="menuitem" data-testid="list-menu-rename" onClick={onRename}>
        {t.rename}
      </button>
      <div className="ctx-sep" role="separator" />
      <button type="button" role="menuitem" className="danger" data-testid="list-menu-delete" onClick={onDelete}>
        {t.deleteList}
      </button>
    </div>
  );
}
