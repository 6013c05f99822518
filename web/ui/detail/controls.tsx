// The two small controls the editor and the settings page share.

import type { AlertMode } from "../../core/model";
import { modeTexts } from "./texts";

export interface SwitchProps {
  on: boolean;
  label: string;
  disabled?: boolean;
  onChange(on: boolean): void;
}

export function Switch({ on, label, disabled = false, onChange }: SwitchProps) {
  return (
    <button
      type="button"
      role="switch"
      aria-checked={on}
      aria-label={label}
      className={on ? "switch on" : "switch"}
      disabled={disabled}
      onClick={() => onChange(!on)}
    >
      <span className="switch-knob" />
    </button>
  );
}

export interface ModeSegmentedProps {
  mode: AlertMode;
  onChange(mode: AlertMode): void;
}

export function ModeSegmented({ mode, onChange }: ModeSegmentedProps) {
  const t = modeTexts();
  const modes: AlertMode[] = ["gentle", "strong"];
  return (
    <div className="segmented" role="radiogroup" aria-label={t.mode}>
      {modes.map((m) => (
        <button key={m} type="button" role="radio" aria-checked={mode === m} className={mode === m ? "on" : ""} onClick={() => onChange(m)}>
          {t[m]}
        </button>
      ))}
    </div>
  );
}
