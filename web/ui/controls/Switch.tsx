// The on/off switch of the editor and the settings page.

export interface SwitchProps {
  on: boolean;
  label: string;
  disabled?: boolean;
  onChange(next: boolean): void;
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
