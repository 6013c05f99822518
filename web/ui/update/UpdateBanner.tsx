// The restart offer at the top of the toast column while a downloaded update waits.

import { useEffect, useState } from "react";
import { bannerVersion, type UpdaterState } from "./status";
import { updateBannerTexts } from "./texts";
import "./update.css";

export const bannerClockMs = 60_000;

export interface UpdateBannerProps {
  state: UpdaterState;
  onLater(): void;
  onRestart(): void;
}

export function UpdateBanner({ state, onLater, onRestart }: UpdateBannerProps) {
  const [now, setNow] = useState(() => Date.now());
  useEffect(() => {
    const timer = setInterval(() => setNow(Date.now()), bannerClockMs);
    return () => clearInterval(timer);
  }, []);
  const version = bannerVersion(state, now);
  if (version === null) return null;
  const t = updateBannerTexts();
  const notes = state.phase.kind === "ready" ? state.phase.notes.trim() : "";
  return (
    <div className="toast glass update-banner" role="status">
      <div className="update-banner-text">
        <strong>{t.ready(version)}</strong>
        {notes !== "" && <div className="update-banner-notes">{notes}</div>}
      </div>
      <div className="update-banner-actions">
        <button type="button" className="btn" onClick={onLater}>
          {t.later}
        </button>
        <button type="button" className="btn primary" onClick={onRestart}>
          {t.restart}
        </button>
      </div>
    </div>
  );
}
