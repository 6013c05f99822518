import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installFakeHost, type FakeHost } from "../fake-host";
import { setLanguage } from "../locale";
import {
  nativeNotifier,
  notifDrainActions,
  notifStatus,
  openNotificationSettings,
  readNotifAction,
  requestNotifPermission,
  soundPreview,
} from "./notifications";

let host: FakeHost;

beforeEach(() => {
  setLanguage("zh");
  host = installFakeHost();
});

afterEach(() => {
  host.uninstall();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe("notification action reader", () => {
  it.each([
    [{ action: "complete", occId: "o1", notifId: "mrl.o1.5.0" }, { action: "complete", occId: "o1" }],
    [{ action: "snooze15", occId: "" }, { action: "snooze15", occId: "" }],
    [{ action: "open", occId: "day-digest" }, { action: "open", occId: "day-digest" }],
    [{ action: "dismiss", occId: "o1" }, { action: "dismiss", occId: "o1" }],
    [{ action: "snooze30", occId: "o1" }, null],
    [{ action: "complete", occId: 7 }, null],
    [{ action: "complete" }, null],
    [[{ action: "complete", occId: "o1" }], null],
    ["complete", null],
  ])("readNotifAction(%j)", (value, expected) => {
    expect(readNotifAction(value)).toEqual(expected);
  });
});

describe("notification wrappers", () => {
  it("notifStatus keeps only the six statuses and strict flags", async () => {
    host.answer("notif_status", { bundled: true, status: "ephemeral", alert: 1, sound: true, timeSensitive: "true", settingsApp: 1 });
    await expect(notifStatus()).resolves.toEqual({
      bundled: true,
      status: "unknown",
      alert: false,
      sound: true,
      timeSensitive: false,
      settingsApp: false,
    });
    host.answer("notif_status", { bundled: false, status: "unavailable", settingsApp: true });
    await expect(notifStatus()).resolves.toEqual({
      bundled: false,
      status: "unavailable",
      alert: false,
      sound: false,
      timeSensitive: false,
      settingsApp: true,
    });
    host.answer("notif_status", null);
    await expect(notifStatus()).resolves.toEqual({
      bundled: false,
      status: "unknown",
      alert: false,
      sound: false,
      timeSensitive: false,
      settingsApp: false,
    });
  });

  it("requestNotifPermission reads granted strictly and reports an unreadable answer", async () => {
    host.answer("notif_request", { granted: true, error: 0 });
    await expect(requestNotifPermission()).resolves.toEqual({ granted: true, error: "" });
    host.answer("notif_request", { granted: "yes", error: "Notifications need the installed build" });
    await expect(requestNotifPermission()).resolves.toEqual({ granted: false, error: "Notifications need the installed build" });
    host.answer("notif_request", null);
    setLanguage("en");
    await expect(requestNotifPermission()).resolves.toEqual({ granted: false, error: "Couldn’t parse the system’s response" });
  });

  it("notifDrainActions keeps the readable actions in order", async () => {
    host.answer("notif_drain_actions", [
      { action: "complete", occId: "a", notifId: "n1" },
      { action: "bogus", occId: "b", notifId: "n2" },
      7,
      { action: "snooze15", occId: "c", notifId: "n3" },
    ]);
    await expect(notifDrainActions()).resolves.toEqual([
      { action: "complete", occId: "a" },
      { action: "snooze15", occId: "c" },
    ]);
    host.answer("notif_drain_actions", { action: "complete", occId: "a" });
    await expect(notifDrainActions()).resolves.toEqual([]);
  });

  it("the notifier's schedule passes warnings on and turns a bad answer into one warning", async () => {
    const list = [{ id: "mrl.o1.5.0", occId: "o1", title: "t", body: "b", fireAt: 5, timeSensitive: true, sound: null, actions: true }];
    host.answer("notif_schedule", ["无法安排：o1"]);
    await expect(nativeNotifier.schedule(list)).resolves.toEqual(["无法安排：o1"]);
    expect(host.calls[0]).toEqual({ cmd: "notif_schedule", args: { list } });
    for (const bad of [null, ["ok", 1], "warning"]) {
      host.answer("notif_schedule", bad);
      await expect(nativeNotifier.schedule(list)).resolves.toEqual(["notif_schedule 返回值无法解析"]);
    }
    setLanguage("en");
    await expect(nativeNotifier.schedule([])).resolves.toEqual(["Couldn’t parse the result of notif_schedule"]);
  });

  it("the notifier's pending answers a text list or fails", async () => {
    host.answer("notif_pending", ["mrl.o1.5.0", "other"]);
    await expect(nativeNotifier.pending()).resolves.toEqual(["mrl.o1.5.0", "other"]);
    host.answer("notif_pending", null);
    await expect(nativeNotifier.pending()).rejects.toThrow("notif_pending 返回值无法解析");
  });

  it("soundPreview is true only for the answer true", async () => {
    for (const [answer, expected] of [[true, true], [1, false], ["true", false], [null, false]] as const) {
      host.answer("sound_preview", answer);
      await expect(soundPreview("bell")).resolves.toBe(expected);
    }
  });
  it("sends each command with its argument keys", async () => {
    for (const cmd of ["notif_cancel", "notif_cancel_occ", "open_notification_settings", "sound_preview"]) {
      host.answer(cmd, null);
    }
    await nativeNotifier.cancel(["mrl.a.1.0"]);
    await nativeNotifier.cancelOcc(["a"]);
    await openNotificationSettings();
    await soundPreview(null);
    await soundPreview("bell");
    expect(host.calls).toEqual([
      { cmd: "notif_cancel", args: { ids: ["mrl.a.1.0"] } },
      { cmd: "notif_cancel_occ", args: { occIds: ["a"] } },
      { cmd: "open_notification_settings", args: {} },
      { cmd: "sound_preview", args: { name: "" } },
      { cmd: "sound_preview", args: { name: "bell" } },
    ]);
  });
});
