// The crash-report client of the web view, behind the three calls the telemetry module needs.

import * as Sentry from "@sentry/browser";

export interface CrashClientOptions {
  dsn: string;
  release: string;
  environment: string;
  beforeSend: <E extends object>(event: E) => E | null;
  beforeBreadcrumb: <B extends { category?: unknown }>(breadcrumb: B) => B | null;
}

export function startCrashClient(options: CrashClientOptions): void {
  Sentry.init({
    dsn: options.dsn,
    release: options.release,
    environment: options.environment,
    sendDefaultPii: false,
    beforeSend: (event) => options.beforeSend(event),
    beforeBreadcrumb: (breadcrumb) => options.beforeBreadcrumb(breadcrumb),
  });
}

export function closeCrashClient(): void {
  void Sentry.close();
}

export function captureError(error: Error, where: string): void {
  Sentry.captureException(error, { tags: { where } });
}
