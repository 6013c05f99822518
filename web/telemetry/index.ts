// Crash reports and usage events of the web view. Both follow the user's statistics switch,
// which the native side keeps; nothing here ever breaks a user action: every failure is
// swallowed.

import { invoke } from "../framework";
import { isTelemetryConfig, stateOf, withOptIn, type TelemetryState } from "./config";
import { analyticsEndpoint, analyticsWebsiteId } from "./build-settings";
import { captureError, closeCrashClient, startCrashClient } from "./crash-client";
import { keepBreadcrumb, scrubReport } from "./scrub";
import { analyticsIdKey, buildUsageEvent, usageEventTimeoutMs, type UsageData } from "./usage-event";

export const webSelfTestMessage = "Mirelo desktop webview Sentry test (MIRELO_SENTRY_TEST)";

let telemetryState: TelemetryState | null = null;
let crashReportsStarted = false;
let currentPath = "/home";

function startCrashReports(state: TelemetryState): void {
  if (crashReportsStarted || !state.enabled || state.dsn === "") return;
  startCrashClient({
    dsn: state.dsn,
    release: state.release,
    environment: state.environment,
    // Decided per report, so a report raised just before the switch went off is dropped too.
    beforeSend: (event) => (telemetryState?.enabled === true ? scrubReport(event) : null),
    beforeBreadcrumb: (breadcrumb) => (keepBreadcrumb(breadcrumb) ? breadcrumb : null),
  });
  crashReportsStarted = true;
}

/** Reads the configuration, starts crash reports and raises the test report when asked. */
export async function initTelemetry(): Promise<void> {
  try {
    const value: unknown = await invoke("telemetry_config");
    if (!isTelemetryConfig(value)) return;
    telemetryState = stateOf(value);
    startCrashReports(telemetryState);
    if (value.self_test === true) {
      setTimeout(() => {
        throw new Error(webSelfTestMessage);
      }, 0);
    }
  } catch {
    // Telemetry stays off for this page.
  }
}

/** The user's switch, or null while the configuration is unknown. */
export function telemetryOptIn(): boolean | null {
  return telemetryState === null ? null : telemetryState.userEnabled;
}

/** Saves the switch natively; rejects with the native error text when saving failed. */
export async function setTelemetryOptIn(on: boolean): Promise<void> {
  await invoke("telemetry_set_enabled", { on });
  if (telemetryState !== null) telemetryState = withOptIn(telemetryState, on);
  if (on) {
    if (telemetryState !== null) startCrashReports(telemetryState);
  } else if (crashReportsStarted) {
    crashReportsStarted = false;
    closeCrashClient();
  }
}

export function reportError(error: unknown, where: string): void {
  if (!crashReportsStarted) return;
  try {
    const e =
      error instanceof Error ? error : new Error(typeof error === "string" ? error : "non-error thrown");
    captureError(e, where);
  } catch {
    // Never breaks the caller.
  }
}

function analyticsId(): string {
  const stored = localStorage.getItem(analyticsIdKey);
  if (stored !== null && stored !== "") return stored;
  const id = crypto.randomUUID().toLowerCase();
  localStorage.setItem(analyticsIdKey, id);
  return id;
}

export function trackPageview(path: string): void {
  currentPath = path;
  trackEvent("", undefined);
}

/** Fire and forget: never waits for the collector, never retries, never fails. */
export function trackEvent(name: string, data?: UsageData): void {
  try {
    if (telemetryState === null || !telemetryState.enabled) return;
    const endpoint = analyticsEndpoint();
    const websiteId = analyticsWebsiteId();
    // A build without a collector sends nothing.
    if (endpoint === "" || websiteId === "") return;
    const body = buildUsageEvent(
      { name, data },
      {
        path: currentPath,
        websiteId,
        id: analyticsId(),
        language: navigator.language,
        screen: { width: screen.width, height: screen.height },
      },
    );
    void fetch(`${endpoint}/api/send`, {
      method: "POST",
      headers: { "Content-Type": "application/json" },
      body: JSON.stringify(body),
      signal: AbortSignal.timeout(usageEventTimeoutMs),
    }).catch(() => {});
  } catch {
    // Telemetry never breaks a user action.
  }
}
