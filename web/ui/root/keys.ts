// Which shortcut a key press means. "⌘" is the Control key on this platform, "⌥" is Alt.

export type KeyCommand = "toggle-sidebar" | "complete" | "escape" | "down" | "up" | null;

export interface KeyPress {
  key: string;
  ctrlKey: boolean;
  altKey: boolean;
  isComposing?: boolean;
  keyCode?: number;
}

/**
 * Whether the key press belongs to an input method's composition: Return then confirms a
 * candidate and Escape drops it, so neither may save, cancel or move anything. Some engines
 * report only the legacy key code 229 for such presses.
 */
export function isComposingKey(e: KeyPress): boolean {
  return e.isComposing === true || e.keyCode === 229;
}

/** The composer's input carries this class; arrows still move the selection while it is empty. */
export const composerInputClass = "composer-input";

export function keyCommand(e: KeyPress): KeyCommand {
  if (isComposingKey(e)) return null;
  if (e.ctrlKey && e.key === "\\") return "toggle-sidebar";
  if (e.ctrlKey && e.key === "Enter") return "complete";
  if (e.key === "Escape") return "escape";
  if (e.ctrlKey || e.altKey) return null;
  if (e.key === "ArrowDown") return "down";
  if (e.key === "ArrowUp") return "up";
  return null;
}

/** Whether a key press goes to a field that wants it for itself. */
export function isTypingTarget(target: EventTarget | null): boolean {
  if (!(target instanceof HTMLElement)) return false;
  if (target instanceof HTMLInputElement && target.classList.contains(composerInputClass)) return target.value !== "";
  if (target instanceof HTMLInputElement || target instanceof HTMLTextAreaElement || target instanceof HTMLSelectElement) return true;
  return target.isContentEditable === true;
}
