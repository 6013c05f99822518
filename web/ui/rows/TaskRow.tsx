// One task row: completion circle, title with its glyph, meta line, strong badge and time.

import { memo, type CSSProperties, type MouseEvent } from "react";
import type { SectionKey, TaskItem } from "../../core/views";
import { Icon } from "../icons/Icon";
import { rowView, type RowEffects } from "./row-model";
import { taskRowTexts } from "./texts";

/** Where the six particles of the completion burst fly, in pixels from the circle's centre. */
const burstOffsets: readonly [number, number][] = [
  [0, -18],
  [16, -9],
  [16, 9],
  [0, 18],
  [-16, 9],
  [-16, -9],
];

export interface RowActions {
  select(item: TaskItem): void;
  complete(item: TaskItem): void;
  edit(item: TaskItem): void;
  menu(item: TaskItem, x: number, y: number): void;
}

export interface TaskRowProps {
  sectionKey: SectionKey;
  item: TaskItem;
  now: number;
  isNext: boolean;
  selected: boolean;
  effects: RowEffects;
  listFilter: string | null;
  actions: RowActions;
}

function TaskRowImpl(props: TaskRowProps) {
  const { item, actions } = props;
  const v = rowView(props);
  const t = taskRowTexts();
  const completing = props.effects.completing === item.occ.id;
  const onCheck = (e: MouseEvent) => {
    // The circle completes without selecting the row.
    e.stopPropagation();
    if (!v.checked) actions.complete(item);
  };
  return (
    <li
      className={v.classes}
      data-occ={item.occ.id}
      aria-selected={props.selected}
      onClick={() => actions.select(item)}
      onDoubleClick={() => actions.edit(item)}
      onContextMenu={(e) => {
        e.preventDefault();
        actions.menu(item, e.clientX, e.clientY);
      }}
    >
      <button
        type="button"
        className={v.checked ? "check checked" : "check"}
        disabled={item.occ.state === "completed"}
        aria-label={v.checkLabel}
        title={v.checkTitle}
        onClick={onCheck}
        onDoubleClick={(e) => e.stopPropagation()}
      >
        <Icon name="checkmark" size={13} />
        {completing && (
          <span className="burst" aria-hidden="true">
            {burstOffsets.map(([dx, dy]) => (
              <span key={`${dx},${dy}`} className="burst-p" style={{ "--dx": `${dx}px`, "--dy": `${dy}px` } as CSSProperties}>
                ✦
              </span>
            ))}
          </span>
        )}
      </button>
      <div className="row-main">
        <div className="row-title-line">
          <span className="row-glyph">
            <Icon name={v.glyph} size={15} />
          </span>
          <span className="row-title">{item.task.title}</span>
        </div>
        {(v.place !== null || v.meta !== "") && (
          <div className="row-meta">
            {v.place !== null && (
              <>
                <Icon name="location-outline" size={12} />
                <span className="row-place">{v.place}</span>
                {v.meta !== "" && <span className="row-dot">·</span>}
              </>
            )}
            {v.repeats && <Icon name="repeat-outline" size={12} />}
            {v.meta !== "" && <span className="row-meta-text">{v.meta}</span>}
          </div>
        )}
      </div>
      <div className="row-right">
        {v.strong && (
          <span className="badge-strong" title={t.strong}>
            <Icon name="alarm-outline" size={12} />
            {t.strongBadge}
          </span>
        )}
        {v.time !== "" && (
          <div className="row-when">
            <span className={v.timeAccent ? "row-time accent" : "row-time"}>{v.time}</span>
            {v.ring !== null && <span className="row-ring">{v.ring}</span>}
          </div>
        )}
      </div>
    </li>
  );
}

export const TaskRow = memo(TaskRowImpl);
