// The application's own store, as the page wires it: what it sends beyond the data file.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installFakeHost, type FakeHost } from "../fake-host";
import { trackEvent } from "../telemetry";
import { appStore } from "./app";
import { savedFile } from "./test-harness";

vi.mock("../telemetry", async (importOriginal) => ({ ...(await importOriginal<typeof import("../telemetry")>()), trackEvent: vi.fn() }));

let host: FakeHost;

beforeEach(() => {
  host = installFakeHost();
  for (const cmd of ["store_write", "tray_update", "notif_cancel", "notif_cancel_occ"]) host.answer(cmd, null);
  host.answer("notif_schedule", []);
  host.answer("notif_pending", []);
});

afterEach(() => host.uninstall());

describe("the application's store", () => {
  it("sends the usage events of notification actions, also for an occurrence that is gone", async () => {
    host.answer("store_read", savedFile());
    host.answer("notif_drain_actions", [
      { occId: "o1", action: "complete" },
      { occId: "o2", action: "snooze15" },
      { occId: "gone", action: "complete" },
      { occId: "o2", action: "open" },
    ]);
    await appStore.loadStore();
    await appStore.applyNotifActions();
    expect(appStore.currentState()!.occurrences.map((o) => o.state)).toEqual(["completed", "snoozed"]);
    expect(vi.mocked(trackEvent).mock.calls).toEqual([
      ["task_completed", { source: "notification" }],
      ["task_snoozed", { source: "notification", minutes: 15 }],
      ["task_completed", { source: "notification" }],
    ]);
  });
});
