// The choice between a plain notification and an alarm, as two segments.

import type { AlertMode } from "../../core/model";
import { textTable } from "../../locale";

export const modeTexts = textTable({
  zh: { gentle: "轻提醒", strong: "强提醒", mode: "提醒方式" },
  en: { gentle: "Notification", strong: "Alarm", mode: "Reminder type" },
});

const modes: readonly AlertMode[] = ["gentle", "strong"];

export function ModeSegmented({ value, onChange }: { value: AlertMode; onChange(mode: AlertMode): void }) {
  const t = modeTexts();
  return (
    <div className="segmented" role="radiogroup" aria-label={t.mode}>
      {modes.map((mode) => (
        <button
          key={mode}
          type="button"
          role="radio"
          aria-checked={value === mode}
          className={value === mode ? "on" : undefined}
          onClick={() => onChange(mode)}
        >
          {t[mode]}
        </button>
      ))}
    </div>
  );
}
