// The inline field that names a new list or renames one. Return commits (never while an input
// method is still composing: that Return picks the composition), Escape cancels without reaching
// the window's shortcuts, and leaving the field cancels unless a commit is under way.

import { useRef, useState, type KeyboardEvent } from "react";
import { sidebarTexts } from "./texts";

export interface ListNameInputProps {
  initial: string;
  label: string;
  /** Answers whether the name was taken; a refused name keeps the field open with its text. */
  onCommit(text: string): Promise<boolean>;
  onCancel(): void;
}

/** Return and Escape that finish an input method's composition belong to the input method. */
export function isComposing(e: KeyboardEvent<HTMLInputElement>): boolean {
  return e.nativeEvent.isComposing || e.keyCode === 229;
}

export function ListNameInput({ initial, label, onCommit, onCancel }: ListNameInputProps) {
  const t = sidebarTexts();
  const [text, setText] = useState(initial);
  const [committing, setCommitting] = useState(false);
  const committingRef = useRef(false);

  const commit = async () => {
    if (committingRef.current) return;
    committingRef.current = true;
    setCommitting(true);
    let taken = false;
    try {
      taken = await onCommit(text);
    } finally {
      committingRef.current = false;
      // A taken name closes the field (the parent unmounts it); a refused one stays editable.
      if (!taken) setCommitting(false);
    }
  };

  const onKeyDown = (e: KeyboardEvent<HTMLInputElement>) => {
    if (isComposing(e)) return;
    if (e.key === "Enter") {
      e.preventDefault();
      void commit();
    } else if (e.key === "Escape") {
      e.preventDefault();
      e.stopPropagation();
      onCancel();
    }
  };

  return (
    <div className="nav-item editing">
      <span className="hash" aria-hidden="true">
        <span className="hash-sign">#</span>
      </span>
      <input
        className="nav-input"
        value={text}
        autoFocus
        spellCheck={false}
        readOnly={committing}
        aria-label={label}
        placeholder={t.listName}
        onChange={(e) => setText(e.target.value)}
        onKeyDown={onKeyDown}
        onBlur={() => {
          if (!committingRef.current) onCancel();
        }}
      />
      <span className="nav-hint" aria-hidden="true">
        ↩︎
      </span>
    </div>
  );
}
