// The last settings group: the running version, the updater's status and its one button.

import { useEffect, useState } from "react";
import { SettingRow, SettingsGroup } from "../settings/blocks";
import { updateStatusLine, type UpdaterState } from "./status";
import { versionGroupTexts } from "./texts";

export const versionClockMs = 30_000;

export interface VersionGroupProps {
  state: UpdaterState;
  onCheck(): void;
  onRestart(): void;
}

export function VersionGroup({ state, onCheck, onRestart }: VersionGroupProps) {
  const [now, setNow] = useState(() => Date.now());
  useEffect(() => {
    const timer = setInterval(() => setNow(Date.now()), versionClockMs);
    return () => clearInterval(timer);
  }, []);
  const t = versionGroupTexts();
  const line = updateStatusLine(state, now);
  const ready = state.phase.kind === "ready";
  return (
    <SettingsGroup id="version" title={t.title}>
      <SettingRow
        icon="cloud-download-outline"
        label={state.current === "" ? "Mirelo" : `Mirelo ${state.current}`}
        desc={
          <>
            <span className={line.ok ? "line status-ok" : "line status-warn"} data-testid="update-status">
              {line.text}
            </span>
            <span className="line">{t.hint}</span>
          </>
        }
        end={
          ready ? (
            <button type="button" className="btn primary" onClick={onRestart}>
              {t.restart}
            </button>
          ) : (
            <button
              type="button"
              className="btn"
              data-action="check-update"
              disabled={state.supported !== true || state.phase.kind !== "idle"}
              onClick={onCheck}
            >
              {t.check}
            </button>
          )
        }
      />
    </SettingsGroup>
  );
}
