// The first steps of the page's one-time start: read the crash-report configuration, then the
// first page view and the cold-start event (sent without waiting for them). The root view runs
// these once per page, before loading the data.

import { initTelemetry, trackEvent, trackPageview } from "./telemetry";

export async function bootTelemetry(): Promise<void> {
  await initTelemetry();
  trackPageview("/home");
  trackEvent("app_open", { cold: true });
}
