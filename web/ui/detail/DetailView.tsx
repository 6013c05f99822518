// The read-only detail of the selected occurrence: status, title, when card, fields, actions.

import type { ReactNode } from "react";
import type { TaskItem } from "../../core/views";
import { Icon } from "../icons/Icon";
import { detailModel } from "./detail-model";
import { detailTexts } from "./texts";

export interface DetailViewProps {
  item: TaskItem;
  now: number;
  onEdit(item: TaskItem): void;
  onComplete(item: TaskItem): void;
  onSnooze(item: TaskItem): void;
  onOpenMaps(place: string): void;
}

export function MapsChip({ place, onOpenMaps }: { place: string; onOpenMaps(place: string): void }) {
  const t = detailTexts();
  return (
    <button type="button" className="chip ghost maps-chip" title={t.openMapsTitle(place)} onClick={() => onOpenMaps(place)}>
      <Icon name="map-outline" size={12} />
      {t.openMaps}
    </button>
  );
}

export function DetailView({ item, now, onEdit, onComplete, onSnooze, onOpenMaps }: DetailViewProps) {
  const t = detailTexts();
  const m = detailModel(item, now);
  const { chip, when } = m.status;
  return (
    <div className="detail-body" data-testid="detail-view">
      <div className="detail-top">
        <span className={`status-chip tone-${chip.tone}`}>
          {chip.tone === "ringing" && <span className="status-dot" />}
          {chip.text}
        </span>
        <span className="spacer" />
        <button type="button" className="btn quiet" title={t.editTitle} onClick={() => onEdit(item)}>
          <Icon name="pencil-outline" size={14} />
          {t.edit}
        </button>
      </div>
      <div className="detail-head">
        <h1 className="detail-title selectable">{item.task.title}</h1>
        {(m.list !== null || m.mode !== null) && (
          <div className="detail-chips">
            {m.list !== null && (
              <span className="chip plain">
                <Icon name={m.glyph} size={13} />#{m.list}
              </span>
            )}
            {m.mode === "strong" && (
              <span className="chip acc">
                <Icon name="alarm-outline" size={13} />
                {t.strong}
              </span>
            )}
            {m.mode === "gentle" && (
              <span className="chip plain">
                <Icon name="notifications-outline" size={13} />
                {t.gentle}
              </span>
            )}
          </div>
        )}
      </div>
      {when !== null && (
        <div className="when-card">
          <div className="when-main">
            <div className="when-label">{when.label}</div>
            <div
              className={["when-time", when.accent ? "accent" : "", m.whenIsRange ? "is-range" : ""].filter(Boolean).join(" ")}
              data-testid="detail-when-time"
            >
              {when.time}
            </div>
          </div>
          <div className="when-side">
            <div className="when-countdown">{when.countdown}</div>
            {when.sub !== null && <div className="when-sub">{when.sub}</div>}
          </div>
        </div>
      )}
      <div className="fields">
        {m.modeText !== null && <Field label={t.mode}>{m.modeText}</Field>}
        <Field label={t.time}>{m.timeText}</Field>
        {m.range !== null && <Field label={t.range}>{m.range}</Field>}
        {m.lead !== null && <Field label={t.lead}>{m.lead}</Field>}
        {m.place !== null && (
          <Field label={t.place}>
            <span className="selectable" data-testid="detail-place">
              {m.place}
            </span>
            <span className="spacer" />
            <MapsChip place={m.place} onOpenMaps={onOpenMaps} />
          </Field>
        )}
        <Field label={t.repeat}>{m.repeat === null ? <span className="muted">{t.noRepeat}</span> : m.repeat}</Field>
        {m.rawInput !== null && (
          <Field label={t.rawInput}>
            <span className="muted selectable">“{m.rawInput}”</span>
          </Field>
        )}
      </div>
      <div className="spacer-v" />
      {m.showActions && (
        <div className="detail-actions">
          <button type="button" className="btn primary big" aria-label={t.completeA11y} title={t.completeTitle} onClick={() => onComplete(item)}>
            <Icon name="checkmark" size={15} />
            {t.complete}
          </button>
          {m.canSnooze && (
            <button type="button" className="btn big" aria-label={t.snoozeA11y(item.task.title)} onClick={() => onSnooze(item)}>
              {t.snooze}
            </button>
          )}
          <span className="spacer" />
          <span className="kbd">{t.viewKeys}</span>
        </div>
      )}
    </div>
  );
}

function Field({ label, children }: { label: string; children: ReactNode }) {
  return (
    <div className="field">
      <span className="field-key">{label}</span>
      <span className="field-value">{children}</span>
    </div>
  );
}
