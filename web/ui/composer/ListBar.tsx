// The bar above the composer: completes a "#" list tag while it is typed, or suggests lists for
// the title, with the one-time tip about lists.

import type { ListBarModel } from "../../core/list-tags";
import { Icon } from "../icons";
import type { ListBarOption } from "./model";
import { composerTexts, listTipText } from "./texts";

export interface ListBarProps {
  bar: ListBarModel;
  options: readonly ListBarOption[];
  highlight: number;
  showTip: boolean;
  onTipSeen(): void;
  onHighlight(index: number): void;
  onChoose(index: number): void;
  onDismiss(): void;
}

export function ListBar({ bar, options, highlight, showTip, onTipSeen, onHighlight, onChoose, onDismiss }: ListBarProps) {
  const t = composerTexts();
  const suggest = bar.kind === "suggest";
  // Pressing a pill or a button keeps the focus in the line.
  const keepFocus = (e: { preventDefault(): void }) => e.preventDefault();
  return (
    <div className="list-bar" data-testid="list-bar" data-kind={bar.kind}>
      {showTip && (
        <div className="list-bar-tip" data-testid="list-bar-tip">
          <Icon name="information-circle-outline" size={14} />
          <span className="list-bar-tip-text">{listTipText(options[0]?.name ?? null)}</span>
          <button type="button" className="list-bar-ok" data-testid="list-bar-tip-ok" onMouseDown={keepFocus} onClick={onTipSeen}>
            {t.gotIt}
          </button>
        </div>
      )}
      <div className="list-bar-row">
        {suggest && (
          <span className="list-bar-lead">
            <Icon name="sparkles" size={14} />
            {t.putIn}
          </span>
        )}
        {options.map((option, index) => (
          <button
            type="button"
            key={`${option.create ? "+" : ""}${option.name}`}
            className={index === highlight ? "list-bar-pill top" : "list-bar-pill"}
            data-testid={option.create ? "list-bar-create" : `list-bar-pick-${option.name}`}
            onMouseDown={keepFocus}
            onMouseEnter={() => onHighlight(index)}
            onClick={() => onChoose(index)}
          >
            {option.create ? t.create(option.name) : option.name}
          </button>
        ))}
        <span className="list-bar-key">{suggest ? t.suggestKeys : t.hashKeys}</span>
        {suggest && (
          <button type="button" className="list-bar-x" aria-label={t.dismiss} data-testid="list-bar-dismiss" onMouseDown={keepFocus} onClick={onDismiss}>
            <Icon name="close" size={14} />
          </button>
        )}
      </div>
    </div>
  );
}
