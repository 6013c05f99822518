// The editor that replaces the read-only detail: title, date and time, end, mode, repeat, lead,
// place and list, saved through the root's onSave.

import { useEffect, useRef, useState, type FormEvent, type KeyboardEvent } from "react";
import { normalizePlace } from "../../core/model";
import type { TaskItem } from "../../core/views";
import { durationFromEnd, editDraftOf, endTimeField, endsNextDay, type EditDraft } from "../format/edit";
import { leadChoices } from "../format/rows";
import { describeRule } from "../format/rules";
import { Icon } from "../icons/Icon";
import { isComposingKey } from "../root/keys";
import { ModeSegmented } from "../controls/ModeSegmented";
import { Switch } from "../controls/Switch";
import { MapsChip } from "./DetailView";
import {
  commitNewList,
  customInvalid,
  draftToSave,
  endRowShown,
  isCustomLead,
  isTimed,
  leadValue,
  listChoices,
  saveBlock,
} from "./edit-form";
import { customLeadLabel, detailTexts, leadTexts } from "./texts";

export interface DetailEditProps {
  item: TaskItem;
  listNames: string[];
  onSave(item: TaskItem, draft: EditDraft): Promise<boolean>;
  onCancelEdit(): void;
  onDelete(item: TaskItem): void;
  onOpenMaps(place: string): void;
}

export function DetailEdit({ item, listNames, onSave, onCancelEdit, onDelete, onOpenMaps }: DetailEditProps) {
  const t = detailTexts();
  const lt = leadTexts();
  const [draft, setDraft] = useState<EditDraft>(() => editDraftOf(item));
  const [customText, setCustomText] = useState<string | null>(null);
  const [saving, setSaving] = useState(false);
  const [newList, setNewList] = useState<string | null>(null);
  const [listError, setListError] = useState("");
  const titleRef = useRef<HTMLInputElement | null>(null);
  const customRef = useRef<HTMLInputElement | null>(null);
  const newListRef = useRef<HTMLInputElement | null>(null);
  const mounted = useRef(true);

  useEffect(() => {
    mounted.current = true;
    titleRef.current?.focus();
    titleRef.current?.select();
    return () => {
      mounted.current = false;
    };
  }, []);
  const customOpen = customText !== null;
  useEffect(() => {
    if (customOpen) customRef.current?.select();
  }, [customOpen]);
  const newListOpen = newList !== null;
  useEffect(() => {
    if (newListOpen) newListRef.current?.focus();
  }, [newListOpen]);

  const set = (fields: Partial<EditDraft>) => setDraft((d) => ({ ...d, ...fields }));
  const timed = isTimed(draft);
  const lead = leadValue(draft, customText);
  const badCustom = customInvalid(draft, customText);
  const block = saveBlock(item, draft, customText, saving);
  const choices = listChoices(listNames, draft.list);
  const place = normalizePlace(draft.place);
  const rule = item.task.recurrence;

  const commitList = (text: string) => {
    const result = commitNewList(text, listNames);
    if (!result.ok) {
      setListError(result.error);
      return;
    }
    set({ list: result.list });
    setNewList(null);
    setListError("");
  };

  const submit = async () => {
    if (newList !== null) {
      commitList(newList);
      return;
    }
    if (block.blocked) return;
    setSaving(true);
    try {
      await onSave(item, draftToSave(draft, customText));
    } finally {
      // A successful save closes the editor; a failed one keeps the form and its draft.
      if (mounted.current) setSaving(false);
    }
  };

  const onKeyDown = (e: KeyboardEvent<HTMLFormElement>) => {
    if (isComposingKey(e.nativeEvent)) {
      // Return and Escape belong to the input method while it composes.
      if (e.key === "Escape" || e.key === "Enter") e.stopPropagation();
      return;
    }
    if (e.key === "Escape") {
      e.preventDefault();
      e.stopPropagation();
      if (newList !== null) {
        setNewList(null);
        setListError("");
      } else {
        onCancelEdit();
      }
    } else if (e.key === "Enter" && e.target instanceof HTMLInputElement && !e.ctrlKey) {
      e.preventDefault();
      if (e.target === newListRef.current) commitList(e.target.value);
      else void submit();
    }
  };

  const onEnd = (end: string) => set({ durationMin: end === "" ? null : durationFromEnd(draft.time, end) });

  return (
    <form
      className="detail-body detail-edit"
      data-testid="detail-edit"
      onSubmit={(e: FormEvent) => {
        e.preventDefault();
        void submit();
      }}
      onKeyDown={onKeyDown}
    >
      <div className="detail-top">
        <span className="edit-head">{t.edit}</span>
        <span className="spacer" />
        <button type="button" className="btn quiet danger" onClick={() => onDelete(item)}>
          <Icon name="trash-outline" size={14} />
          {t.delete}
        </button>
      </div>
      <input
        ref={titleRef}
        className="title-input"
        aria-label={t.titleA11y}
        spellCheck={false}
        value={draft.title}
        onChange={(e) => set({ title: e.target.value })}
      />
      <div className="edit-block">
        <div className="edit-label">{draft.keepRepeat ? t.repeatTime : t.time}</div>
        <div className="field-inline">
          {!draft.keepRepeat && (
            <input
              type="date"
              className="text-input"
              data-testid="edit-date"
              aria-label={t.dateA11y}
              aria-invalid={block.invalid.includes("date")}
              value={draft.date}
              onChange={(e) => set({ date: e.target.value })}
            />
          )}
          <input
            type="time"
            className="text-input"
            data-testid="edit-time"
            aria-label={draft.keepRepeat ? t.timeA11y : t.timeOfDayA11y}
            aria-invalid={block.invalid.includes("time")}
            disabled={!draft.keepRepeat && draft.date === ""}
            value={draft.time}
            onChange={(e) => set({ time: e.target.value })}
          />
          {!draft.keepRepeat && draft.date !== "" && draft.time !== "" && (
            <button
              type="button"
              className="chip ghost"
              title={t.clearTimeOfDayTitle}
              data-testid="edit-clear-time-of-day"
              onClick={() => set({ time: "" })}
            >
              {t.clearTimeOfDay}
            </button>
          )}
          {!draft.keepRepeat && draft.date !== "" && (
            <button type="button" className="chip ghost" onClick={() => set({ date: "", time: "" })}>
              {t.clearTime}
            </button>
          )}
        </div>
        {!draft.keepRepeat && draft.date !== "" && draft.time === "" && <div className="edit-hint">{t.dateOnlyHint}</div>}
        {endRowShown(draft) && (
          <div className="field-inline">
            <span className="edit-sublabel">{t.end}</span>
            <input
              type="time"
              className="text-input"
              data-testid="edit-end"
              aria-label={t.endA11y}
              value={endTimeField(draft.time, draft.durationMin)}
              onChange={(e) => onEnd(e.target.value)}
            />
            {endsNextDay(draft.time, draft.durationMin) && <span className="edit-hint">{t.nextDay}</span>}
            {draft.durationMin !== null && (
              <button type="button" className="chip ghost" title={t.clearEndTitle} data-testid="edit-clear-end" onClick={() => set({ durationMin: null })}>
                {t.clearEnd}
              </button>
            )}
          </div>
        )}
        {endRowShown(draft) && draft.durationMin !== null && <div className="edit-hint">{t.endHint}</div>}
      </div>
      <div className="fields">
        <div className="field">
          <span className="field-key">{t.mode}</span>
          <span className="field-value">
            <ModeSegmented value={draft.mode} onChange={(mode) => set({ mode })} />
          </span>
        </div>
        {rule !== null && (
          <div className="field">
            <span className="field-key">{t.repeat}</span>
            <span className="field-value">
              <span className={draft.keepRepeat ? "" : "muted struck"}>{describeRule(rule)}</span>
              <span className="spacer" />
              <span className="switch-label">{t.keepRepeat}</span>
              <Switch on={draft.keepRepeat} label={t.keepRepeat} onChange={(keepRepeat) => set({ keepRepeat })} />
            </span>
          </div>
        )}
        {timed && (
          <div className="field">
            <span className="field-key">{t.lead}</span>
            <span className="field-value wrap">
              <span className="pick-group" role="group" aria-label={t.lead} data-testid="edit-lead">
                {leadChoices().map((c) => (
                  <button
                    key={c.value}
                    type="button"
                    className={customText === null && lead === c.value ? "chip pick on" : "chip pick"}
                    aria-pressed={customText === null && lead === c.value}
                    onClick={() => {
                      setCustomText(null);
                      set({ leadMin: c.value });
                    }}
                  >
                    {c.label}
                  </button>
                ))}
                <button
                  type="button"
                  className={isCustomLead(lead) || customText !== null ? "chip pick on" : "chip pick"}
                  aria-pressed={isCustomLead(lead) || customText !== null}
                  aria-label={lt.custom}
                  data-testid="edit-lead-custom"
                  onClick={() => {
                    if (customText !== null) {
                      setCustomText(null);
                      set({ leadMin: lead });
                    } else {
                      setCustomText(isCustomLead(lead) ? String(lead) : "");
                    }
                  }}
                >
                  {isCustomLead(lead) ? customLeadLabel(lead) : lt.custom}
                </button>
                {customText !== null && (
                  <input
                    ref={customRef}
                    className={badCustom ? "chip-input invalid" : "chip-input"}
                    inputMode="numeric"
                    placeholder={lt.customMinutes}
                    aria-label={lt.customMinutes}
                    aria-invalid={badCustom}
                    data-testid="edit-lead-custom-minutes"
                    value={customText}
                    onChange={(e) => setCustomText(e.target.value)}
                  />
                )}
              </span>
              {badCustom && customText !== null && customText.trim() !== "" && <span className="field-error">{lt.invalidMinutes}</span>}
            </span>
          </div>
        )}
        <div className="field">
          <span className="field-key">{t.place}</span>
          <span className="field-value">
            <input
              className="text-input place-input"
              maxLength={40}
              placeholder={t.placePlaceholder}
              aria-label={t.placeA11y}
              spellCheck={false}
              data-testid="edit-place"
              value={draft.place}
              onChange={(e) => set({ place: e.target.value })}
            />
            {place !== null && <MapsChip place={place} onOpenMaps={onOpenMaps} />}
          </span>
        </div>
        <div className="field">
          <span className="field-key">{t.list}</span>
          <span className="field-value wrap">
            <span className="pick-group" role="radiogroup" aria-label={t.list}>
              <button
                type="button"
                role="radio"
                aria-checked={draft.list === null}
                className={draft.list === null ? "chip pick on" : "chip pick"}
                onClick={() => set({ list: null })}
              >
                {t.noList}
              </button>
              {choices.map((name) => (
                <button
                  key={name}
                  type="button"
                  role="radio"
                  aria-checked={draft.list === name}
                  className={draft.list === name ? "chip pick on" : "chip pick"}
                  onClick={() => set({ list: name })}
                >
                  #{name}
                </button>
              ))}
              {newList === null ? (
                <button type="button" className="chip ghost" title={t.newListTitle} onClick={() => setNewList("")}>
                  <Icon name="add" size={12} />
                  {t.newList}
                </button>
              ) : (
                <input
                  ref={newListRef}
                  className="chip-input"
                  placeholder={t.newListPlaceholder}
                  aria-label={t.newListA11y}
                  value={newList}
                  onChange={(e) => setNewList(e.target.value)}
                  onBlur={(e) => {
                    if (e.target.value.trim() === "") {
                      setNewList(null);
                      setListError("");
                    } else {
                      commitList(e.target.value);
                    }
                  }}
                />
              )}
            </span>
            {listError !== "" && <span className="field-error">{listError}</span>}
          </span>
        </div>
      </div>
      <div className="spacer-v" />
      <div className="detail-actions">
        <button type="submit" className="btn primary big" disabled={block.blocked}>
          {t.save}
        </button>
        <button type="button" className="btn big" onClick={onCancelEdit}>
          {t.cancel}
        </button>
        <span className="spacer" />
        <span className="kbd">{t.editKeys}</span>
      </div>
    </form>
  );
}
