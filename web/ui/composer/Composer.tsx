// The line at the bottom of the list pane: type one line, see how it will be understood, pick
// its list and its reminder type, and press Return. The root creates the reminders.

import { useCallback, useEffect, useMemo, useRef, useState, type KeyboardEvent } from "react";
import { addListName, findListName, listErrorText, normalizeListName, sameListName } from "../../core/lists";
import type { AlertMode } from "../../core/model";
import { Icon } from "../icons";
import { ListPop, listChipAttribute } from "../lists/ListPop";
import { isComposingKey } from "../root/ime";
import { composerInputClass } from "../root/keys";
import type { ComposerProps } from "./props";
import { BrandStar } from "./BrandStar";
import { ListBar } from "./ListBar";
import {
  chooseListBarOption,
  composerKeyAction,
  composerListBar,
  composerPreview,
  cycleIndex,
  knownLists,
  listBarOptions,
  resolveComposerInput,
  type ChosenList,
} from "./model";
import { ModeToggle } from "./ModeToggle";
import { SplitChip } from "./SplitChip";
import { composerTexts } from "./texts";
import "./composer.css";

function otherMode(mode: AlertMode): AlertMode {
  return mode === "strong" ? "gentle" : "strong";
}

export function Composer(props: ComposerProps) {
  const { now, defaultMode, listNames, listCounts, listHistory, currentList, tipSeen, onTipSeen, inputRef, onSubmit } = props;
  const t = composerTexts();
  const [text, setText] = useState("");
  const [override, setOverride] = useState<AlertMode | null>(null);
  const [submitting, setSubmitting] = useState(false);
  const [chosen, setChosen] = useState<ChosenList>(undefined);
  const [dismissed, setDismissed] = useState(false);
  const [pickerOpen, setPickerOpen] = useState(false);
  const [highlight, setHighlight] = useState(0);
  const [newNames, setNewNames] = useState<string[]>([]);
  const busy = useRef(false);

  const mode = override ?? defaultMode;
  const empty = text.trim() === "";
  const known = useMemo(() => knownLists(listNames, newNames), [listNames, newNames]);
  const resolved = resolveComposerInput(text, known, chosen, currentList, true);
  const preview = useMemo(() => (empty ? null : composerPreview(resolved.raw, now)), [empty, resolved.raw, now]);
  const bar = composerListBar({
    text,
    pickerOpen,
    known,
    title: preview?.parse.title ?? "",
    list: resolved.list,
    dismissed,
    history: listHistory,
  });
  const options = listBarOptions(bar);
  const showTip = bar !== null && !tipSeen;

  useEffect(() => {
    if (!empty) return;
    setChosen(undefined);
    setNewNames([]);
    setDismissed(false);
    setPickerOpen(false);
  }, [empty]);

  useEffect(() => setHighlight(0), [bar?.kind, options.length]);

  const focusInput = useCallback(() => inputRef.current?.focus(), [inputRef]);
  // A disabled field loses the focus; it comes back once the line was handed over.
  useEffect(() => {
    if (!submitting) focusInput();
  }, [submitting, focusInput]);

  const closePicker = useCallback(() => {
    setPickerOpen(false);
    focusInput();
  }, [focusInput]);

  const choose = (index: number) => {
    const option = options[index];
    if (bar === null || option === undefined) return;
    const next = chooseListBarOption(bar, option, text, known, newNames, chosen);
    setText(next.text);
    setNewNames(next.newNames);
    setChosen(next.chosen);
    setPickerOpen(false);
  };

  const submit = async () => {
    if (busy.current || text.trim() === "") return;
    busy.current = true;
    setSubmitting(true);
    const sent = resolveComposerInput(text, known, chosen, currentList, false);
    let taken = false;
    try {
      taken = await onSubmit(sent.raw, mode, sent.list);
    } finally {
      busy.current = false;
      setSubmitting(false);
    }
    if (!taken) return;
    if (sent.list !== null && !tipSeen) onTipSeen();
    setText("");
    setNewNames([]);
    setOverride(null);
  };

  const onKeyDown = (e: KeyboardEvent<HTMLInputElement>) => {
    if (isComposingKey(e)) return;
    switch (composerKeyAction(e, bar?.kind ?? null, options.length)) {
      case "next":
      case "previous":
        e.preventDefault();
        setHighlight((h) => cycleIndex(h, e.key === "ArrowDown" ? 1 : -1, options.length));
        return;
      case "choose":
        e.preventDefault();
        choose(highlight);
        return;
      case "dismiss":
        e.preventDefault();
        setDismissed(true);
        return;
      case "submit":
        e.preventDefault();
        void submit();
        return;
      case "clear":
        setText("");
        return;
      default:
        return;
    }
  };

  // The picker creates a name only for this line; the list itself comes with the reminder.
  const onCreate = (name: string): string | null => {
    const added = addListName([], listNames, name);
    if (!added.ok) return listErrorText(added.error);
    setChosen(added.name);
    closePicker();
    return null;
  };

  const onRenameList = async (oldName: string, newName: string) => {
    const ok = await props.onRenameList(oldName, newName);
    const renamed = normalizeListName(newName);
    if (ok && renamed !== null && typeof chosen === "string" && sameListName(chosen, oldName)) setChosen(renamed);
    return ok;
  };

  const onDeleteList = async (name: string) => {
    const ok = await props.onDeleteList(name);
    if (ok && typeof chosen === "string" && sameListName(chosen, name)) setChosen(undefined);
  };

  const pickerNames = resolved.list !== null && findListName(known, resolved.list) === null ? [...known, resolved.list] : known;
  const list = resolved.list;

  return (
    <div className="composer-wrap">
      {bar !== null && (
        <ListBar
          bar={bar}
          options={options}
          highlight={highlight}
          showTip={showTip}
          onTipSeen={onTipSeen}
          onHighlight={setHighlight}
          onChoose={choose}
          onDismiss={() => setDismissed(true)}
        />
      )}
      {pickerOpen && (
        <ListPop
          names={pickerNames}
          counts={listCounts}
          selected={list}
          onPick={(name) => {
            setChosen(name);
            closePicker();
          }}
          onCreate={onCreate}
          onClose={closePicker}
          onRenameList={onRenameList}
          onDeleteList={(name) => void onDeleteList(name)}
        />
      )}
      <div className="composer glass">
        <div className="composer-row">
          <BrandStar size={18} />
          <input
            ref={inputRef}
            className={composerInputClass}
            value={text}
            placeholder={props.placeholder ?? t.placeholder}
            aria-label={t.inputLabel}
            spellCheck={false}
            autoComplete="off"
            disabled={submitting}
            data-testid="composer-input"
            onChange={(e) => setText(e.target.value)}
            onKeyDown={onKeyDown}
          />
          <ModeToggle mode={mode} onToggle={() => setOverride(otherMode(mode))} />
          <button
            type="button"
            className="submit-btn"
            aria-label={t.submitLabel}
            title={t.submitTitle}
            disabled={submitting || empty}
            data-testid="composer-submit"
            onMouseDown={(e) => e.preventDefault()}
            onClick={() => void submit()}
          >
            <Icon name="add" size={20} />
          </button>
        </div>
        {!empty && preview !== null && (
          <div className="composer-hint" aria-live="polite">
            {preview.split !== null ? (
              <SplitChip split={preview.split} />
            ) : (
              preview.chip.kind !== "empty" && (
                <span className={`chip chip-${preview.chip.kind}`} data-testid="chip-hint">
                  <Icon name={preview.chip.kind === "note" ? "document-text-outline" : "time-outline"} size={12} />
                  <span className="chip-text">{preview.chip.text}</span>
                </span>
              )
            )}
            <button
              type="button"
              className={list === null ? "chip list-chip-btn ghost" : "chip list-chip-btn"}
              {...{ [listChipAttribute]: "" }}
              data-testid="chip-list"
              aria-label={list === null ? t.chooseList : t.listA11y(list)}
              aria-expanded={pickerOpen}
              onMouseDown={(e) => e.preventDefault()}
              onClick={() => (pickerOpen ? closePicker() : setPickerOpen(true))}
            >
              {list ?? t.listChip}
            </button>
            <span className="hint-key">{t.enterHint}</span>
          </div>
        )}
      </div>
    </div>
  );
}
