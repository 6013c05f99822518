// The switch between the gentle and the strong reminder for the line being typed.

import type { AlertMode } from "../../core/model";
import { Icon } from "../icons";
import { composerTexts } from "./texts";

export function ModeToggle({ mode, onToggle }: { mode: AlertMode; onToggle(): void }) {
  const t = composerTexts();
  const strong = mode === "strong";
  return (
    <button
      type="button"
      className="mode-seg"
      aria-label={t.modeLabel(mode)}
      title={strong ? t.modeTitleStrong : t.modeTitleGentle}
      data-testid="mode-toggle"
      data-mode={mode}
      // The line keeps the focus, so typing goes on after a switch.
      onMouseDown={(e) => e.preventDefault()}
      onClick={onToggle}
    >
      <span className={strong ? "seg" : "seg on-soft"}>
        <Icon name={strong ? "notifications-outline" : "notifications"} size={15} />
      </span>
      <span className={strong ? "seg on-hard" : "seg"}>
        <Icon name={strong ? "alarm" : "alarm-outline"} size={15} />
      </span>
    </button>
  );
}
