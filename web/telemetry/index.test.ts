// @vitest-environment jsdom
// The switch, the crash-report client and the usage events together, with a fake host, a fake
// crash-report client and a fake collector.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { FakeHost } from "../fake-host";
import type { CrashClientOptions } from "./crash-client";

const client = vi.hoisted(() => ({
  started: [] as CrashClientOptions[],
  closed: 0,
  captured: [] as Array<{ message: string; where: string }>,
}));

vi.mock("./crash-client", () => ({
  startCrashClient: (options: CrashClientOptions) => void client.started.push(options),
  closeCrashClient: () => void (client.closed += 1),
  captureError: (error: Error, where: string) => void client.captured.push({ message: error.message, where }),
}));

const config = {
  enabled: true,
  build_allows: true,
  user_enabled: true,
  dsn: "https://0123456789abcdef0123456789abcdef@o1.ingest.example.io/42",
  release: "mirelo-desktop@1.1.7",
  environment: "production",
  self_test: false,
};

let host: FakeHost;
let posts: Array<{ url: string; body: { type: string; payload: Record<string, unknown> } }>;

async function load(answer: unknown) {
  host.answer("telemetry_config", answer);
  const telemetry = await import("./index");
  await telemetry.initTelemetry();
  return telemetry;
}

beforeEach(async () => {
  vi.resetModules();
  // Loaded after the reset, so the fake sits in the same framework module the telemetry uses.
  const { installFakeHost } = await import("../fake-host");
  client.started.length = 0;
  client.closed = 0;
  client.captured.length = 0;
  localStorage.clear();
  posts = [];
  host = installFakeHost();
  host.answer("telemetry_set_enabled", null);
  vi.stubEnv("VITE_MIRELO_ANALYTICS_ORIGIN", "https://collector.example");
  vi.stubEnv("VITE_MIRELO_ANALYTICS_WEBSITE_ID", "0b0c6f6e-8c3a-4a52-a0a8-1d2f6c7e9a10");
  vi.stubGlobal("fetch", (url: string, init: RequestInit) => {
    posts.push({ url, body: JSON.parse(String(init.body)) });
    return Promise.resolve(new Response("{}"));
  });
});

afterEach(() => {
  host.uninstall();
  vi.unstubAllEnvs();
  vi.unstubAllGlobals();
});

describe("telemetry configuration", () => {
  it.each([
    ["a failed command", undefined],
    ["a malformed answer", { ...config, dsn: 5 }],
    ["a missing key", { enabled: true, build_allows: true, user_enabled: true, dsn: "", release: "r" }],
  ])("%s leaves telemetry off for the page", async (_label, answer) => {
    if (answer === undefined) host.reject("telemetry_config", "boom");
    const telemetry = answer === undefined ? await import("./index") : await load(answer);
    if (answer === undefined) await telemetry.initTelemetry();
    telemetry.trackPageview("/home");
    telemetry.reportError(new Error("x"), "updater.init");
    expect(telemetry.telemetryOptIn()).toBeNull();
    expect(client.started).toEqual([]);
    expect(posts).toEqual([]);
    expect(localStorage.getItem("mirelo.analyticsId")).toBeNull();
  });

  it("starts the crash-report client with the native settings, scrubbing every report", async () => {
    const telemetry = await load(config);
    expect(telemetry.telemetryOptIn()).toBe(true);
    expect(client.started).toHaveLength(1);
    const options = client.started[0]!;
    expect([options.dsn, options.release, options.environment]).toEqual([config.dsn, config.release, config.environment]);
    expect(options.beforeSend({ message: "from al@example.com", user: { id: 1 } })).toEqual({ message: "from <email>" });
    expect(options.beforeBreadcrumb({ category: "ui.click" })).toBeNull();
    telemetry.reportError("plain text", "updater.download");
    telemetry.reportError(42, "updater.init");
    expect(client.captured).toEqual([
      { message: "plain text", where: "updater.download" },
      { message: "non-error thrown", where: "updater.init" },
    ]);
  });

  it("starts no client when reporting is off at start or the build has no project key", async () => {
    for (const answer of [
      { ...config, enabled: false, user_enabled: false },
      { ...config, enabled: false, build_allows: false, dsn: "" },
    ]) {
      const telemetry = await load(answer);
      telemetry.trackEvent("app_open", { cold: true });
      expect(client.started).toEqual([]);
      expect(posts).toEqual([]);
    }
  });

  it("raises the test report from a timer when the native side asks", async () => {
    const timers: Array<() => void> = [];
    vi.stubGlobal("setTimeout", (fn: () => void) => timers.push(fn));
    await load({ ...config, self_test: true });
    expect(timers).toHaveLength(1);
    expect(() => timers[0]!()).toThrow("Mirelo desktop webview Sentry test (MIRELO_SENTRY_TEST)");
  });
});

describe("the statistics switch", () => {
  it("turning off stops reports and events at once; turning on resumes them in the same page", async () => {
    const telemetry = await load(config);
    const { beforeSend } = client.started[0]!;
    await telemetry.setTelemetryOptIn(false);
    expect(host.calls.at(-1)).toEqual({ cmd: "telemetry_set_enabled", args: { on: false } });
    expect(client.closed).toBe(1);
    expect(telemetry.telemetryOptIn()).toBe(false);
    // A report the client still holds is dropped by its hook.
    expect(beforeSend({ message: "late" })).toBeNull();
    telemetry.reportError(new Error("x"), "updater.init");
    telemetry.trackPageview("/settings");
    expect(client.captured).toEqual([]);
    expect(posts).toEqual([]);

    await telemetry.setTelemetryOptIn(true);
    telemetry.trackEvent("setting_changed", { key: "analytics", value: true });
    expect(client.started).toHaveLength(2);
    expect(posts).toHaveLength(1);
    expect(posts[0]!.url).toBe("https://collector.example/api/send");
    expect(posts[0]!.body.payload).toMatchObject({ url: "/settings", name: "setting_changed" });
  });

  it("a failed save keeps the state and hands the native text to the caller", async () => {
    const telemetry = await load(config);
    host.reject("telemetry_set_enabled", "Permission denied");
    await expect(telemetry.setTelemetryOptIn(false)).rejects.toBe("Permission denied");
    expect(telemetry.telemetryOptIn()).toBe(true);
    expect(client.closed).toBe(0);
  });
});

describe("usage events", () => {
  it("carry an anonymous id made on the first sent event and renewed when storage is cleared", async () => {
    const telemetry = await load(config);
    telemetry.trackPageview("/home");
    telemetry.trackEvent("app_open", { cold: true });
    const first = posts.map((p) => p.body.payload.id);
    expect(first[0]).toMatch(/^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
    expect(first[1]).toBe(first[0]);
    expect(posts[0]!.body.payload.name).toBeUndefined();
    localStorage.clear();
    telemetry.trackEvent("task_completed", { source: "app" });
    expect(posts[2]!.body.payload.id).not.toBe(first[0]);
  });

  it("a collector that fails or a build without one never reaches the caller", async () => {
    vi.stubGlobal("fetch", () => Promise.reject(new TypeError("network down")));
    const telemetry = await load(config);
    expect(() => telemetry.trackEvent("app_open", { cold: true })).not.toThrow();
    vi.stubGlobal("fetch", () => {
      throw new Error("sync failure");
    });
    expect(() => telemetry.trackEvent("app_open", { cold: true })).not.toThrow();
    vi.stubEnv("VITE_MIRELO_ANALYTICS_ORIGIN", "");
    const sent: unknown[] = [];
    vi.stubGlobal("fetch", (...args: unknown[]) => void sent.push(args));
    telemetry.trackEvent("app_open", { cold: true });
    expect(sent).toEqual([]);
  });
});
