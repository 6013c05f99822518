// What the root hands the composer.

import type { RefObject } from "react";
import type { AlertMode } from "../../core/model";

export interface ComposerProps {
  now: number;
  defaultMode: AlertMode;
  /** Null: the composer's own placeholder. */
  placeholder: string | null;
  listNames: string[];
  listCounts: Record<string, number>;
  listHistory: { title: string; list: string }[];
  currentList: string | null;
  tipSeen: boolean;
  onTipSeen(): void;
  /** Creates the reminders of the line; answers whether the line was taken. */
  onSubmit(text: string, mode: AlertMode, list: string | null): Promise<boolean>;
  /** Answers whether the rename went through. */
  onRenameList(oldName: string, newName: string): Promise<boolean>;
  /** Asks first; answers whether the list was deleted. */
  onDeleteList(name: string): Promise<boolean>;
  /** The menu's "new" puts the cursor here. */
  inputRef: RefObject<HTMLInputElement | null>;
}
