// The cloud-drive backup group: the phone's newest backup with its summary and a restore button,
// and this computer's own backup.

import { useCallback, useEffect, useRef, useState } from "react";
import {
  backUpThisComputer,
  currentDiskWarning,
  formatBackupTime,
  icloudBackupTexts,
  loadBackupListing,
  restoreBackup,
  type BackupEntry,
  type BackupListingState,
} from "../../backup";
import { Icon } from "../icons";
import { GroupHint, SettingRow, SettingsGroup } from "./blocks";
import { nativeListingDeps, useFlowDeps } from "./flow-deps";

type Busy = null | "restore" | "backup";

function messageOf(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

export function ICloudBackupGroup() {
  const deps = useFlowDeps();
  const [status, setStatus] = useState<BackupListingState>({ kind: "loading" });
  const [busy, setBusy] = useState<Busy>(null);
  // A listing that finishes after a newer one started (or after the page closed) is dropped.
  const generation = useRef(0);

  const refresh = useCallback(async () => {
    const mine = ++generation.current;
    setStatus({ kind: "loading" });
    let next: BackupListingState;
    try {
      next = await loadBackupListing(nativeListingDeps);
    } catch (error) {
      next = { kind: "error", error: messageOf(error) };
    }
    if (mine === generation.current) setStatus(next);
  }, []);

  useEffect(() => {
    void refresh();
    return () => {
      generation.current += 1;
    };
  }, [refresh]);

  const restore = async (entry: BackupEntry) => {
    setBusy("restore");
    try {
      await restoreBackup(entry, deps);
    } finally {
      setBusy(null);
    }
  };

  const backup = async () => {
    setBusy("backup");
    try {
      if (await backUpThisComputer(deps)) void refresh();
    } finally {
      setBusy(null);
    }
  };

  const t = icloudBackupTexts();
  const warning = status.kind !== "loading" ? currentDiskWarning() : null;
  const ready = status.kind === "ready" ? status.data : null;

  let phoneDesc;
  if (status.kind === "loading") phoneDesc = t.loading;
  else if (status.kind === "error") phoneDesc = <span className="warn">{status.error}</span>;
  else if (ready?.phone == null) phoneDesc = t.noPhone;
  else {
    const info = ready.phoneInfo;
    phoneDesc = (
      <>
        <span className="line">{t.modified(formatBackupTime(ready.phone.modifiedAt))}</span>
        {info !== null && (
          <span className={info.ok ? "line" : "line warn"}>{info.ok ? info.text : info.error}</span>
        )}
      </>
    );
  }

  const macDesc =
    t.macDesc + (ready === null ? "" : ready.mac === null ? t.macNever : t.macLast(formatBackupTime(ready.mac.modifiedAt)));

  return (
    <SettingsGroup
      id="backup"
      title={t.group}
      footer={ready !== null && ready.branch === "direct" ? <GroupHint>{t.directHint}</GroupHint> : undefined}
    >
      {warning !== null && (
        <div className="card-warning" role="alert">
          {warning}
        </div>
      )}
      <SettingRow
        icon="cloud-download-outline"
        label={t.phoneLabel}
        desc={phoneDesc}
        end={
          <>
            <button
              type="button"
              className="btn icon-btn"
              title={t.refresh}
              aria-label={t.refresh}
              disabled={status.kind === "loading" || busy !== null}
              onClick={() => void refresh()}
            >
              <Icon name="refresh" size={15} />
            </button>
            {ready?.phone != null && (
              <button
                type="button"
                className="btn"
                data-action="restore"
                disabled={busy !== null}
                onClick={() => void restore(ready.phone!)}
              >
                {busy === "restore" ? t.restoring : t.restore}
              </button>
            )}
          </>
        }
      />
      <SettingRow
        icon="cloud-upload-outline"
        label={t.macLabel}
        desc={macDesc}
        end={
          <button
            type="button"
            className="btn"
            data-action="backup"
            disabled={busy !== null || status.kind === "error"}
            onClick={() => void backup()}
          >
            {busy === "backup" ? t.backingUp : t.backup}
          </button>
        }
      />
    </SettingsGroup>
  );
}
