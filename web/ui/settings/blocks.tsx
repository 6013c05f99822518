// The two building blocks of every settings group: the group (title, card, footer) and a row.

import type { ReactNode } from "react";
import { Icon } from "../icons";

export interface SettingsGroupProps {
  title: string;
  children: ReactNode;
  footer?: ReactNode;
  /** Only for tests and the end-to-end suite to find a group. */
  id?: string;
}

export function SettingsGroup({ title, children, footer, id }: SettingsGroupProps) {
  return (
    <section className="group" data-group={id}>
      <h2 className="group-title">{title}</h2>
      <div className="group-card">{children}</div>
      {footer}
    </section>
  );
}

/** A footer line under a group's card. */
export function GroupHint({ warn = false, mono = false, children }: { warn?: boolean; mono?: boolean; children: ReactNode }) {
  const classes = ["group-hint", warn ? "warn" : "", mono ? "mono selectable" : ""].filter(Boolean).join(" ");
  return <p className={classes}>{children}</p>;
}

export interface SettingRowProps {
  icon: string;
  label: ReactNode;
  desc?: ReactNode;
  end?: ReactNode;
  /** Makes the whole row a button with a chevron. */
  onClick?: () => void;
  role?: string;
  checked?: boolean;
}

export function SettingRow({ icon, label, desc, end, onClick, role, checked }: SettingRowProps) {
  const body = (
    <>
      <span className="setting-icon">
        <Icon name={icon} size={17} />
      </span>
      <span className="setting-body">
        <span className="setting-label">{label}</span>
        {desc !== undefined && desc !== null && <span className="setting-desc">{desc}</span>}
      </span>
      {end !== undefined && end !== null && <span className="setting-end">{end}</span>}
    </>
  );
  if (onClick === undefined) return <div className="setting-row">{body}</div>;
  return (
    <button type="button" className="setting-row clickable" onClick={onClick} role={role} aria-checked={checked}>
      {body}
      <span className="setting-chevron">
        <Icon name="chevron-forward" size={14} />
      </span>
    </button>
  );
}
