// The settings page: general, notifications, sound, sync, cloud-drive backup, data, version.

import { useEffect, useState } from "react";
import { importFromFile } from "../../backup";
import type { AlertMode } from "../../core/model";
import {
  autostartDisable,
  autostartEnable,
  autostartIsEnabled,
  dataPath,
  notifStatus,
  openDataFolder,
  openNotificationSettings,
  soundPreview,
  type NotifStatus,
  type NotifStatusValue,
} from "../../native";
import { soundFileName, soundOptions } from "../../reminders/sounds";
import { useStore, useStoreActions } from "../../store/react";
import { setTelemetryOptIn, telemetryOptIn, trackEvent } from "../../telemetry";
import { ModeSegmented } from "../controls/ModeSegmented";
import { Switch } from "../controls/Switch";
import { Icon } from "../icons";
import { SyncCard } from "../sync/SyncCard";
import { checkForUpdate, installUpdate, useUpdaterState } from "../update/app-updater";
import { VersionGroup } from "../update/VersionGroup";
import { GroupHint, SettingRow, SettingsGroup } from "./blocks";
import { useFlowDeps } from "./flow-deps";
import { ICloudBackupGroup } from "./ICloudBackupGroup";
import { settingsTexts, soundTexts } from "./texts";
import "./settings.css";

function messageOf(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

export function notifStatusLabel(status: NotifStatusValue): string {
  return settingsTexts()[status];
}

/**
 * The status line of the notification row. Here a notification server either owns its bus name
 * (allowed) or not: the quiet-delivery, banner and focus states of other systems do not exist.
 */
export function notifStatusLine(status: NotifStatus | null): { good: boolean; text: string } {
  const t = settingsTexts();
  if (status === null) return { good: false, text: t.loading };
  if (!status.bundled) return { good: false, text: t.unavailable };
  const allowed = (status.status === "authorized" || status.status === "provisional") && status.alert;
  if (allowed) return { good: true, text: t.authorized };
  return { good: false, text: status.status === "unknown" ? t.unknown : t.noService };
}

function GeneralGroup({ defaultMode, onDefaultMode }: { defaultMode: AlertMode; onDefaultMode(mode: AlertMode): void }) {
  const t = settingsTexts();
  const [atLogin, setAtLogin] = useState<boolean | null>(null);
  const [error, setError] = useState("");

  useEffect(() => {
    let live = true;
    autostartIsEnabled().then(
      (on) => live && setAtLogin(on),
      (e: unknown) => live && setError(messageOf(e)),
    );
    return () => {
      live = false;
    };
  }, []);

  const change = async (on: boolean) => {
    try {
      await (on ? autostartEnable() : autostartDisable());
      setAtLogin(await autostartIsEnabled());
      setError("");
    } catch (e) {
      setError(messageOf(e));
    }
  };

  return (
    <SettingsGroup
      id="general"
      title={t.general}
      footer={error === "" ? undefined : <GroupHint warn>{t.autostartFailed(error)}</GroupHint>}
    >
      <SettingRow
        icon="power-outline"
        label={t.openAtLogin}
        desc={t.openAtLoginDesc}
        end={<Switch on={atLogin === true} label={t.openAtLoginSwitch} disabled={atLogin === null} onChange={(on) => void change(on)} />}
      />
      <SettingRow
        icon="alarm-outline"
        label={t.defaultMode}
        desc={t.defaultModeDesc}
        end={<ModeSegmented value={defaultMode} onChange={onDefaultMode} />}
      />
    </SettingsGroup>
  );
}

function NotificationsGroup() {
  const t = settingsTexts();
  const [status, setStatus] = useState<NotifStatus | null>(null);

  useEffect(() => {
    let live = true;
    const read = () =>
      notifStatus().then(
        (s) => live && setStatus(s),
        (e: unknown) => console.error("[notif status]", e),
      );
    void read();
    window.addEventListener("focus", read);
    return () => {
      live = false;
      window.removeEventListener("focus", read);
    };
  }, []);

  const line = notifStatusLine(status);
  return (
    <SettingsGroup id="notifications" title={t.notifications}>
      <SettingRow
        icon="notifications-outline"
        label={t.systemNotif}
        desc={
          <span className={line.good ? "line status-ok" : "line status-warn"} data-testid="notif-status">
            {line.text}
          </span>
        }
        end={
          status?.settingsApp ? (
            <button
              type="button"
              className="btn"
              disabled={!status.bundled}
              onClick={() => void openNotificationSettings().catch((e: unknown) => console.error("[notif status]", e))}
            >
              {t.openSystemSettings}
            </button>
          ) : null
        }
      />
    </SettingsGroup>
  );
}

export function SoundGroup({ soundId }: { soundId: string }) {
  const t = soundTexts();
  const store = useStore();
  const actions = useStoreActions();

  const pick = async (id: string) => {
    let found = false;
    try {
      found = await soundPreview(soundFileName(id));
    } catch (e) {
      console.error("[sound preview]", e);
    }
    if (!found) store.pushNotice(t.missing, "error");
    if (id === soundId) return;
    if (await actions.changeSoundAction(id)) {
      const name = soundOptions.find((o) => o.id === id)?.name ?? id;
      store.pushNotice(t.changed(name));
    }
  };

  return (
    <SettingsGroup id="sound" title={t.title} footer={<GroupHint>{t.hint}</GroupHint>}>
      <div role="radiogroup" aria-label={t.title}>
        {soundOptions.map((option) => (
          <SettingRow
            key={option.id}
            icon="musical-notes-outline"
            label={option.name}
            desc={option.id === "default" ? t.macDefault : option.hint}
            role="radio"
            checked={option.id === soundId}
            onClick={() => void pick(option.id)}
            end={
              option.id === soundId ? (
                <span className="radio-mark">
                  <Icon name="checkmark" size={16} />
                </span>
              ) : null
            }
          />
        ))}
      </div>
    </SettingsGroup>
  );
}

function DataGroup({ onImport }: { onImport(): void }) {
  const t = settingsTexts();
  const store = useStore();
  const [optIn, setOptIn] = useState<boolean | null>(() => telemetryOptIn());
  const [error, setError] = useState("");
  const [path, setPath] = useState("");

  useEffect(() => {
    let live = true;
    dataPath().then(
      (p) => live && setPath(p),
      () => {},
    );
    return () => {
      live = false;
    };
  }, []);

  const change = async (on: boolean) => {
    try {
      await setTelemetryOptIn(on);
      setOptIn(on);
      setError("");
      if (on) trackEvent("setting_changed", { key: "analytics", value: true });
    } catch (e) {
      setError(messageOf(e));
    }
  };

  return (
    <SettingsGroup
      id="data"
      title={t.data}
      footer={
        <>
          {error !== "" && <GroupHint warn>{t.analyticsFailed(error)}</GroupHint>}
          {path !== "" && (
            <div className="group-hint-row">
              <GroupHint mono>{t.dataFile(path)}</GroupHint>
              <button
                type="button"
                className="btn quiet"
                data-action="show-data-folder"
                onClick={() => void openDataFolder().catch((e: unknown) => store.pushNotice(messageOf(e), "error"))}
              >
                {t.showInFolder}
              </button>
            </div>
          )}
        </>
      }
    >
      <SettingRow
        icon="analytics-outline"
        label={t.analytics}
        desc={t.analyticsDesc}
        end={<Switch on={optIn === true} label={t.analytics} disabled={optIn === null} onChange={(on) => void change(on)} />}
      />
      <SettingRow
        icon="folder-open-outline"
        label={t.importLabel}
        desc={
          <>
            {t.importDescA}
            <strong>{t.importDescStrong}</strong>
            {t.importDescB}
          </>
        }
        end={
          <button type="button" className="btn" data-action="import" onClick={onImport}>
            {t.chooseFile}
          </button>
        }
      />
    </SettingsGroup>
  );
}

export interface SettingsPageProps {
  defaultMode: AlertMode;
  soundId: string;
  onDefaultMode(mode: AlertMode): void;
  onImport(): void;
}

export function Settings({ defaultMode, soundId, onDefaultMode, onImport }: SettingsPageProps) {
  const updater = useUpdaterState();
  return (
    <div className="settings">
      <GeneralGroup defaultMode={defaultMode} onDefaultMode={onDefaultMode} />
      <NotificationsGroup />
      <SoundGroup soundId={soundId} />
      <SyncCard />
      <ICloudBackupGroup />
      <DataGroup onImport={onImport} />
      <VersionGroup state={updater} onCheck={() => void checkForUpdate("manual")} onRestart={() => void installUpdate()} />
    </div>
  );
}

/** The import flow with the application's store and host. */
export function useImportFromFile(): () => Promise<void> {
  const deps = useFlowDeps();
  return () => importFromFile(deps);
}
