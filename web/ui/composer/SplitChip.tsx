// The chip that replaces the hint when the line becomes several reminders; hovering or
// focusing it shows every reminder it will make.

import { useId, useState } from "react";
import { splitA11yText } from "../format/split-summary";
import { Icon } from "../icons";
import type { SplitPreview } from "./model";

export function SplitChip({ split }: { split: SplitPreview }) {
  const [open, setOpen] = useState(false);
  const tipId = useId();
  return (
    <span
      className="chip chip-split"
      data-testid="chip-split"
      tabIndex={0}
      aria-label={splitA11yText(split.count)}
      aria-describedby={open ? tipId : undefined}
      onMouseEnter={() => setOpen(true)}
      onMouseLeave={() => setOpen(false)}
      onFocus={() => setOpen(true)}
      onBlur={() => setOpen(false)}
    >
      <Icon name="copy-outline" size={12} />
      <span className="chip-text">{split.text}</span>
      {open && (
        <span className="split-tip" role="tooltip" id={tipId}>
          <span className="split-tip-title">{split.card.title}</span>
          <span>{split.card.items}</span>
          <span className="split-tip-why">{split.card.why}</span>
        </span>
      )}
    </span>
  );
}
