// The detail pane's content: the empty text, the read-only detail or the editor, cross-fading
// from the previous item to the next.

import { useEffect, useLayoutEffect, useRef, useState } from "react";
import type { TaskItem } from "../../core/views";
import type { EditDraft } from "../format/edit";
import { DetailEdit } from "./DetailEdit";
import { DetailView } from "./DetailView";
import "./detail.css";

export const detailLeaveMs = 150;

/**
 * The item that fades out: set when the selection moves from one item to another, kept for
 * the leave time; a newer change replaces it and restarts the time.
 */
function useLeaving(item: TaskItem | null): TaskItem | null {
  const [leaving, setLeaving] = useState<TaskItem | null>(null);
  const previous = useRef<TaskItem | null>(item);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  // Before paint, so the new layer never shows for a frame without its enter animation.
  useLayoutEffect(() => {
    const before = previous.current;
    previous.current = item;
    if (before === null || item === null || before.occ.id === item.occ.id) return;
    if (timer.current !== null) clearTimeout(timer.current);
    setLeaving(before);
    timer.current = setTimeout(() => {
      timer.current = null;
      setLeaving(null);
    }, detailLeaveMs);
  }, [item]);
  useEffect(
    () => () => {
      if (timer.current !== null) clearTimeout(timer.current);
    },
    [],
  );
  return leaving !== null && item !== null && leaving.occ.id === item.occ.id ? null : leaving;
}

export interface DetailStackProps {
  item: TaskItem | null;
  now: number;
  editing: boolean;
  listNames: string[];
  emptyText: string;
  onEdit(item: TaskItem): void;
  /** Answers whether the edit was saved; the editor stays open with its draft otherwise. */
  onSave(item: TaskItem, draft: EditDraft): Promise<boolean>;
  onComplete(item: TaskItem): void;
  onSnooze(item: TaskItem): void;
  onDelete(item: TaskItem): void;
  onStopEditing(): void;
  onOpenMaps(place: string): void;
}

export function DetailStack(props: DetailStackProps) {
  const { item, now, editing, listNames, emptyText } = props;
  const leaving = useLeaving(item);
  const noop = () => {};
  return (
    <div className="detail-stack">
      {leaving !== null && (
        <div className="detail-layer detail-leave" aria-hidden="true">
          <DetailView item={leaving} now={now} onEdit={noop} onComplete={noop} onSnooze={noop} onOpenMaps={noop} />
        </div>
      )}
      {item === null ? (
        <div className="detail-layer detail-empty" data-testid="detail-empty">
          {emptyText}
        </div>
      ) : (
        <div key={item.occ.id} className={leaving !== null ? "detail-layer detail-enter" : "detail-layer"}>
          {editing ? (
            <DetailEdit
              key={`edit-${item.occ.id}`}
              item={item}
              listNames={listNames}
              onSave={props.onSave}
              onCancelEdit={props.onStopEditing}
              onDelete={props.onDelete}
              onOpenMaps={props.onOpenMaps}
            />
          ) : (
            <DetailView
              item={item}
              now={now}
              onEdit={props.onEdit}
              onComplete={props.onComplete}
              onSnooze={props.onSnooze}
              onOpenMaps={props.onOpenMaps}
            />
          )}
        </div>
      )}
    </div>
  );
}
