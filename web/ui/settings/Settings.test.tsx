// @vitest-environment jsdom
import { act } from "react";
import { createRoot, type Root } from "react-dom/client";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { getKv, kvKeys } from "../../core/model";
import { installFakeHost, type FakeHost } from "../../fake-host";
import { setLanguage } from "../../locale";
import type { NotifStatus } from "../../native";
import type { Store } from "../../store";
import { AppStoreContext } from "../../store/react";
import { loadedStore } from "../../store/test-harness";
import { startUpdater } from "../update/app-updater";
import { notifStatusLine, Settings } from "./Settings";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

const gib = 1024 ** 3;
let host: FakeHost;
let root: Root | null = null;
let container: HTMLDivElement;

beforeEach(() => {
  setLanguage("en");
  host = installFakeHost();
  host.answer("plugin:autostart|is_enabled", false);
  host.answer("plugin:autostart|enable", null);
  host.answer("plugin:autostart|disable", null);
  host.answer("notif_status", { bundled: true, status: "authorized", alert: true, sound: true, timeSensitive: true, settingsApp: true });
  host.answer("data_path", "/home/u/.local/share/app.mirelo.desktop/mirelo-data.json");
  host.answer("sound_preview", true);
  host.answer("icloud_list", { ok: true, branch: "container", entries: [], freeBytes: 100 * gib });
  host.answer("update_supported", false);
  host.answer("plugin:app|version", "1.1.7");
  host.answer("sync_status", { supported: true, reason: "", started: true, signedIn: false, pending: 0, inbox: 0, account: "missing" });
});

afterEach(() => {
  act(() => root?.unmount());
  root = null;
  container?.remove();
  host.uninstall();
  vi.restoreAllMocks();
});

async function settle() {
  for (let i = 0; i < 6; i++) await act(async () => await new Promise((r) => setTimeout(r, 0)));
}

async function mount(over: { soundId?: string; onDefaultMode?: (m: string) => void; onImport?: () => void } = {}) {
  const { store, h } = await loadedStore();
  container = document.createElement("div");
  document.body.appendChild(container);
  root = createRoot(container);
  const props = {
    defaultMode: "gentle" as const,
    soundId: over.soundId ?? "default",
    onDefaultMode: over.onDefaultMode ?? (() => {}),
    onImport: over.onImport ?? (() => {}),
  };
  await act(async () =>
    root!.render(
      <AppStoreContext.Provider value={store}>
        <Settings {...props} />
      </AppStoreContext.Provider>,
    ),
  );
  await settle();
  return { store, h };
}

const $ = (selector: string) => container.querySelector(selector) as HTMLElement | null;
const group = (id: string) => $(`[data-group="${id}"]`)!;
const click = async (el: Element) => {
  await act(async () => (el as HTMLElement).click());
  await settle();
};
const notices = (store: Store) => store.getSnapshot().notices.map((n) => [n.text, n.kind]);

describe("notification status line", () => {
  const s = (over: Partial<NotifStatus>): NotifStatus => ({
    bundled: true,
    status: "authorized",
    alert: true,
    sound: true,
    timeSensitive: true,
    settingsApp: true,
    ...over,
  });
  it.each([
    ["still loading", null, { good: false, text: "Loading…" }],
    ["a run outside the installed build", s({ bundled: false, status: "unavailable" }), { good: false, text: "Unavailable (run the installed build)" }],
    ["a server owning its name", s({}), { good: true, text: "Allowed" }],
    ["allowed once, but no server now", s({ alert: false }), { good: false, text: "Unavailable (no notification service is running)" }],
    ["never allowed: no server answered", s({ status: "notDetermined", alert: false }), { good: false, text: "Unavailable (no notification service is running)" }],
    ["an answer that could not be read", s({ status: "unknown", alert: false }), { good: false, text: "Unknown" }],
  ] as [string, NotifStatus | null, { good: boolean; text: string }][])("%s", (_name, status, expected) => {
    expect(notifStatusLine(status)).toEqual(expected);
  });
});

describe("general group", () => {
  it("the login switch is disabled while its state is read, then follows it", async () => {
    let answer!: (v: boolean) => void;
    host.invoke = ((orig) => (cmd: string, args: object) =>
      cmd === "plugin:autostart|is_enabled" && answer === undefined ? new Promise((r) => (answer = r)) : orig(cmd, args))(host.invoke);
    await mount();
    const sw = group("general").querySelector("[role=switch]") as HTMLButtonElement;
    expect(sw.disabled).toBe(true);
    await act(async () => answer(true));
    await settle();
    expect(sw.disabled).toBe(false);
    expect(sw.getAttribute("aria-checked")).toBe("true");
  });

  it("turning it on enables, reads the state back; a failure shows the reason and keeps the last state", async () => {
    await mount();
    const sw = () => group("general").querySelector("[role=switch]") as HTMLButtonElement;
    host.answer("plugin:autostart|is_enabled", true);
    await click(sw());
    expect(host.calls.map((c) => c.cmd).filter((c) => c.startsWith("plugin:autostart"))).toEqual([
      "plugin:autostart|is_enabled",
      "plugin:autostart|enable",
      "plugin:autostart|is_enabled",
    ]);
    expect(sw().getAttribute("aria-checked")).toBe("true");

    host.reject("plugin:autostart|disable", "can’t write the autostart file");
    await click(sw());
    expect(group("general").querySelector(".group-hint.warn")?.textContent).toBe(
      "Couldn’t change Open at Login: can’t write the autostart file",
    );
    expect(sw().getAttribute("aria-checked")).toBe("true");
  });

  it("the reminder type control reports the chosen mode", async () => {
    const chosen: string[] = [];
    await mount({ onDefaultMode: (m) => chosen.push(m) });
    const alarm = [...group("general").querySelectorAll("[role=radio]")].find((b) => b.textContent === "Alarm")!;
    await click(alarm);
    expect(chosen).toEqual(["strong"]);
  });
});

describe("notifications group", () => {
  it.each([
    ["shown when a settings program is installed", { bundled: true, settingsApp: true }, "enabled"],
    ["disabled outside the installed build", { bundled: false, status: "unavailable", settingsApp: true }, "disabled"],
    ["hidden when none is installed", { bundled: true, settingsApp: false }, "absent"],
  ] as const)("the settings button is %s", async (_name, status, expected) => {
    host.answer("notif_status", { status: "authorized", alert: true, ...status });
    await mount();
    const button = group("notifications").querySelector("button") as HTMLButtonElement | null;
    if (expected === "absent") expect(button).toBeNull();
    else expect(button?.disabled).toBe(expected === "disabled");
  });

  it("reads the status again when the window gets focus", async () => {
    await mount();
    expect($("[data-testid=notif-status]")?.className).toContain("status-ok");
    host.answer("notif_status", { bundled: true, status: "authorized", alert: false, settingsApp: true });
    await act(async () => window.dispatchEvent(new Event("focus")));
    await settle();
    expect($("[data-testid=notif-status]")?.textContent).toBe("Unavailable (no notification service is running)");
    expect($("[data-testid=notif-status]")?.className).toContain("status-warn");
  });
});

describe("sound group", () => {
  const soundRow = (name: string) => [...group("sound").querySelectorAll("[role=radio]")].find((r) => r.textContent?.includes(name))!;

  it("marks the current sound and describes the default as this computer's", async () => {
    await mount({ soundId: "knock" });
    const checked = [...group("sound").querySelectorAll("[role=radio][aria-checked=true]")];
    expect(checked).toHaveLength(1);
    expect(checked[0]!.querySelector(".radio-mark")).not.toBeNull();
    expect(group("sound").querySelector(".setting-desc")?.textContent).toBe("This computer’s notification sound");
  });

  it("clicking the current sound previews it again and changes nothing", async () => {
    const { store, h } = await mount({ soundId: "knock" });
    const writes = h.written.length;
    await click(soundRow("Knock"));
    expect(host.calls.filter((c) => c.cmd === "sound_preview").map((c) => c.args)).toEqual([{ name: "mirelo_knock.caf" }]);
    expect(h.written.length).toBe(writes);
    expect(notices(store)).toEqual([]);
  });

  it("another sound is previewed, stored and announced; the default previews the system sound", async () => {
    const { store } = await mount({ soundId: "default" });
    await click(soundRow("Knock"));
    expect(getKv(store.currentState()!, kvKeys.soundId)).toBe("knock");
    expect(notices(store)).toEqual([["Sound changed to “Knock”. Scheduled reminders now use it.", "info"]]);
    await click(group("sound").querySelector("[role=radio]")!);
    expect(host.calls.filter((c) => c.cmd === "sound_preview").map((c) => c.args)).toEqual([{ name: "mirelo_knock.caf" }, { name: "" }]);
  });

  it("a sound file that is missing is reported, and the choice is still stored", async () => {
    host.answer("sound_preview", false);
    const { store } = await mount({ soundId: "default" });
    await click(soundRow("Ripple"));
    expect(notices(store)[0]).toEqual([
      "Can’t preview: the sound file isn’t in the installed build (share/app.mirelo.desktop/sounds missing from the install)",
      "error",
    ]);
    expect(getKv(store.currentState()!, kvKeys.soundId)).toBe("ripple");
  });
});

describe("data group", () => {
  it("shows the data folder in the file manager; a failure is an error notice", async () => {
    host.answer("open_data_folder", null);
    const { store } = await mount();
    await click(group("data").querySelector("[data-action=show-data-folder]")!);
    expect(host.calls.filter((c) => c.cmd === "open_data_folder")).toHaveLength(1);
    host.reject("open_data_folder", "Couldn't open the data folder: no handler");
    await click(group("data").querySelector("[data-action=show-data-folder]")!);
    expect(notices(store)).toEqual([["Couldn't open the data folder: no handler", "error"]]);
  });

  it("shows the data file path and runs the import", async () => {
    const onImport = vi.fn();
    await mount({ onImport });
    expect(group("data").querySelector(".group-hint.mono")?.textContent).toBe(
      "Data file: /home/u/.local/share/app.mirelo.desktop/mirelo-data.json",
    );
    await click(group("data").querySelector("[data-action=import]")!);
    expect(onImport).toHaveBeenCalledTimes(1);
  });
});

describe("sync group", () => {
  it("reads the engine's status through the sync command: without an account file it tells how to set one up", async () => {
    await mount();
    const status = group("sync").querySelector("[data-testid=sync-status]")!;
    expect(status.className).toContain("status-warn");
    expect(status.textContent).toBe("Sync isn’t set up: add sync-account.json (see Sync in the README)");
    expect(host.calls.filter((c) => c.cmd === "sync_status")).toHaveLength(1);
  });
});

describe("backup group", () => {
  const backup = () => group("backup");

  it("no backups yet: the phone row asks for one, the computer row says it was never backed up", async () => {
    await mount();
    expect(backup().textContent).toContain("No phone backup in the cloud drive folder yet.");
    expect(backup().textContent).toContain("It never overwrites them. Not backed up yet.");
    expect(backup().querySelector("[data-action=restore]")).toBeNull();
    expect((backup().querySelector("[data-action=backup]") as HTMLButtonElement).disabled).toBe(false);
    expect(backup().querySelector(".card-warning")).toBeNull();
  });

  it("a failed listing shows its error with the low-space card; backup is disabled", async () => {
    host.answer("icloud_list", { ok: false, error: "No folder", freeBytes: 3 * gib });
    await mount();
    expect(backup().querySelector(".card-warning")?.textContent).toContain("Only 3.0 GB left on this computer.");
    expect(backup().querySelector(".setting-desc .warn")?.textContent).toMatch(/^No folder \(Only 3\.0 GB/);
    expect(backup().querySelector("[data-action=restore]")).toBeNull();
    expect((backup().querySelector("[data-action=backup]") as HTMLButtonElement).disabled).toBe(true);
  });

  it("backing up writes mac-latest.json, says so and lists the folder again", async () => {
    const { store } = await mount();
    const listings = () => host.calls.filter((c) => c.cmd === "icloud_list").length;
    const before = listings();
    await click(backup().querySelector("[data-action=backup]")!);
    expect(notices(store)).toEqual([["Backed up to the cloud drive folder (mac-latest.json)", "info"]]);
    expect(listings()).toBe(before + 1);
  });

  it("the direct branch adds its hint under the card", async () => {
    host.answer("icloud_list", { ok: true, branch: "direct", entries: [], freeBytes: -1 });
    await mount();
    expect(backup().querySelector(".group-hint")?.textContent).toContain("~/Library/Mobile Documents");
  });
});

describe("version group", () => {
  it("reads loading until the updater started; without update support the status is red and the check disabled", async () => {
    await mount();
    expect(group("version").querySelector("[data-testid=update-status]")!.textContent).toBe("Loading…");
    await act(async () => startUpdater(() => {}));
    await settle();
    const status = group("version").querySelector("[data-testid=update-status]")!;
    expect(status.className).toContain("status-warn");
    expect(status.textContent).toBe("Development builds don’t check for updates");
    expect((group("version").querySelector("[data-action=check-update]") as HTMLButtonElement).disabled).toBe(true);
  });
});
