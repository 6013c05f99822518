// The settings page's synchronisation group: one row with the status line, read every 5 s while
// the page shows it, and what syncs. Sync has no switch: it runs whenever an account is set up.

import { SettingRow, SettingsGroup } from "../settings/blocks";
import { syncCardTexts } from "../format/sync-status";
import { statusPollMs, type SyncStatusSource } from "./status-poll";
import { appSyncStatusSource, useSyncStatus } from "./use-sync-status";

export function SyncCard({ source = appSyncStatusSource }: { source?: SyncStatusSource }) {
  const t = syncCardTexts();
  const line = useSyncStatus(statusPollMs, source);
  return (
    <SettingsGroup id="sync" title={t.group}>
      <SettingRow
        icon="laptop-outline"
        label={t.label}
        desc={
          <>
            <span className={line.ok ? "line status-ok" : "line status-warn"} data-testid="sync-status">
              {line.text}
            </span>
            <span className="block">{t.desc}</span>
          </>
        }
      />
    </SettingsGroup>
  );
}
