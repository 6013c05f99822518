// @vitest-environment jsdom
// The root's part in the settings page, the import from a file and the update flow: the menu
// events that start them and the banner among the toasts.
import { act } from "react";
import { createRoot, type Root } from "react-dom/client";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { buildBackup, stringifyBackup } from "../../core/backup";
import { getKv, kvKeys } from "../../core/model";
import { installFakeHost, type FakeHost } from "../../fake-host";
import { setLanguage } from "../../locale";
import { occ, task } from "../../reminders/test-fixtures";
import { createAppStore, type Store } from "../../store";
import { AppStoreContext } from "../../store/react";
import { harness, savedFile } from "../../store/test-harness";
import { appUpdater } from "../update/app-updater";
import { initialUpdaterState } from "../update/status";
import { App } from "./App";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

let host: FakeHost;
let root: Root | null = null;
let container: HTMLDivElement;

beforeEach(() => {
  setLanguage("en");
  window.matchMedia = ((query: string) => ({
    matches: false,
    media: query,
    addEventListener: () => {},
    removeEventListener: () => {},
  })) as unknown as typeof window.matchMedia;
  host = installFakeHost();
  for (const [cmd, value] of Object.entries({
    notif_status: { bundled: true, status: "authorized", alert: true },
    icloud_list: { ok: true, branch: "container", entries: [], freeBytes: -1 },
    update_supported: false,
    "plugin:app|version": "1.1.7",
    "plugin:autostart|is_enabled": false,
    data_path: "",
    "plugin:dialog|message": true,
    sync_status: { supported: true, reason: "", started: false, signedIn: false, pending: 0, inbox: 0, account: "missing" },
  })) {
    host.answer(cmd, value);
  }
});

afterEach(() => {
  act(() => root?.unmount());
  root = null;
  container?.remove();
  host.uninstall();
  appUpdater.setUpdaterState({ phase: initialUpdaterState.phase, snooze: null });
});

async function settle() {
  for (let i = 0; i < 6; i++) await act(async () => await new Promise((r) => setTimeout(r, 0)));
}

async function mount(): Promise<Store> {
  const h = harness(savedFile({ tasks: [task("t1", { title: "now" })], occurrences: [occ("o1", "t1", 5_000_000)], kv: [] }));
  const store = createAppStore(h.deps);
  container = document.createElement("div");
  document.body.appendChild(container);
  root = createRoot(container);
  await act(async () =>
    root!.render(
      <AppStoreContext.Provider value={store}>
        <App />
      </AppStoreContext.Provider>,
    ),
  );
  await settle();
  return store;
}

const emitMenu = async (payload: string) => {
  await act(async () => host.emit("menu", payload));
  await settle();
};

describe("root and settings", () => {
  it("the menu opens the settings page with the real groups", async () => {
    await mount();
    expect(container.querySelector(".settings-pane")).toBeNull();
    await emitMenu("settings");
    expect(container.querySelector(".settings-pane .page-title")?.textContent).toBe("Settings");
    expect([...container.querySelectorAll(".settings [data-group]")].map((g) => (g as HTMLElement).dataset.group)).toEqual([
      "general",
      "notifications",
      "sound",
      "sync",
      "backup",
      "data",
      "version",
    ]);
  });

  it("the menu's import picks a file, confirms and replaces the data", async () => {
    const phone = buildBackup([task("p1", { title: "from the phone" })], [], [{ key: kvKeys.defaultAlertMode, value: "strong" }], 1_780_000_000_000, "iPhone");
    host.answer("pick_backup_file", stringifyBackup(phone));
    const store = await mount();
    await emitMenu("import");
    const dialog = host.calls.find((c) => c.cmd === "plugin:dialog|message")!.args as { title: string; okLabel: string };
    expect(dialog.title).toBe("Import from Backup");
    expect(dialog.okLabel).toBe("Replace and Import");
    expect(store.currentState()!.tasks.map((t) => t.title)).toEqual(["from the phone"]);
    expect(getKv(store.currentState()!, kvKeys.defaultAlertMode)).toBe("strong");
    expect(store.getSnapshot().notices.map((n) => n.text)).toEqual(["Imported. Your previous data was saved to /data/aside.json"]);
  });

  it("a failing file pick is an import failure notice", async () => {
    host.reject("pick_backup_file", "the dialog could not open");
    const store = await mount();
    await emitMenu("import");
    expect(store.getSnapshot().notices.map((n) => [n.text, n.kind])).toContainEqual(["Import failed: the dialog could not open", "error"]);
  });

  it("the menu's update check without support shows the development-build dialog", async () => {
    await mount();
    await emitMenu("check-update");
    const dialogs = host.calls.filter((c) => c.cmd === "plugin:dialog|message").map((c) => (c.args as { message: string }).message);
    expect(dialogs).toEqual(["Development builds don’t check for updates."]);
  });

  it("a ready update shows the banner first among the toasts; Later hides it", async () => {
    const store = await mount();
    store.pushNotice("something else");
    await act(async () => appUpdater.setUpdaterState({ phase: { kind: "ready", version: "1.2.0", notes: " Faster.\n" } }));
    const first = container.querySelector(".toasts")!.firstElementChild as HTMLElement;
    expect(first.className).toBe("toast glass update-banner");
    expect(first.querySelector("strong")?.textContent).toBe("Mirelo 1.2.0 is ready");
    expect(first.querySelector(".update-banner-notes")?.textContent).toBe("Faster.");
    await act(async () => (first.querySelector(".btn:not(.primary)") as HTMLElement).click());
    expect(container.querySelector(".update-banner")).toBeNull();
  });
});
