import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { setLanguage } from "../../locale";
import type { DownloadEvent, FoundUpdate } from "../../native/system";
import { bannerVersion, checkIntervalMs, cutNotes, firstCheckDelayMs, initialUpdaterState, updateErrorText, updateSnoozeMs, updateStatusLine, type UpdaterState } from "./status";
import { createUpdater, type UpdaterDeps } from "./updater";

const found: FoundUpdate = { rid: 7, version: "1.2.0", body: "  Faster sync.\n" };

interface Fake {
  deps: UpdaterDeps;
  dialogs: { message: string; title: string | null | undefined; kind: string | undefined }[];
  notices: string[];
  answers: boolean[];
  /** Events the next download sends before it ends. */
  progress: DownloadEvent[];
  calls: string[];
  time: { t: number };
}

function fake(over: Partial<UpdaterDeps> = {}): Fake {
  const f: Fake = { dialogs: [], notices: [], answers: [], progress: [], calls: [], time: { t: Date.UTC(2026, 5, 1, 9) } } as unknown as Fake;
  f.deps = {
    updateSupported: async () => true,
    appVersion: async () => "1.1.7",
    check: async () => {
      f.calls.push("check");
      return found;
    },
    download: async (rid, onEvent) => {
      f.calls.push(`download ${rid}`);
      for (const e of f.progress) onEvent(e);
    },
    install: async (rid) => void f.calls.push(`install ${rid}`),
    restart: async () => void f.calls.push("restart"),
    messageDialog: async (message, options) => {
      f.dialogs.push({ message, title: options.title, kind: options.kind });
      return f.answers.shift() ?? false;
    },
    notice: (text) => void f.notices.push(text),
    reportError: vi.fn(),
    now: () => f.time.t,
    downloadPage: "https://example.org/mirelo",
    ...over,
  };
  return f;
}

async function started(f: Fake) {
  const u = createUpdater(f.deps);
  await u.startUpdater();
  return u;
}

beforeEach(() => setLanguage("en"));
afterEach(() => {
  vi.useRealTimers();
});

describe("updateErrorText", () => {
  it.each([
    ["minisign: signature verification failed", "Update signature check failed; install refused"],
    ["the platform `linux-x86_64` was not found on the response `platforms` object", "No update available for this computer yet"],
    ["Could not fetch a valid release JSON from the remote", "Update server isn’t returning version info right now"],
    ["Download request failed with status code 404", "Update server isn’t returning version info right now"],
    ["error sending request for url (https://u.example/x)", "Can’t reach the update server"],
    ["operation timed out", "Can’t reach the update server"],
    ["rename: Permission denied", "No permission to replace the app. Install Mirelo in a folder of its own under ~/.local, or update it with your package manager"],
    ["Invalid input: something", "Invalid input"],
    ["bad thing\nmore", "bad thing"],
    ["坏了：原因", "坏了"],
    ["x".repeat(40) + ": tail", "x".repeat(40)],
    ["x".repeat(41) + ": tail", "Update check failed"],
  ])("%s", (error, expected) => {
    expect(updateErrorText(error)).toBe(expected);
  });
});

describe("status line", () => {
  const now = Date.UTC(2026, 5, 1, 12);
  const at = (patch: Partial<UpdaterState>): UpdaterState => ({ ...initialUpdaterState, supported: true, current: "1.1.7", ...patch });
  it.each([
    ["unknown support", { supported: null }, { ok: true, text: "Loading…" }],
    ["not supported", { supported: false }, { ok: false, text: "Development builds don’t check for updates" }],
    ["never checked", {}, { ok: true, text: "Not checked yet" }],
    ["checking", { phase: { kind: "checking" } }, { ok: true, text: "Checking for updates…" }],
    ["999 of 1000", { phase: { kind: "downloading", version: "1.2.0", notes: "", received: 999, total: 1000 } }, { ok: true, text: "Downloading 1.2.0 99%" }],
    ["all 1000 of 1000", { phase: { kind: "downloading", version: "1.2.0", notes: "", received: 1000, total: 1000 } }, { ok: true, text: "Downloading 1.2.0 99%" }],
    ["unknown total", { phase: { kind: "downloading", version: "1.2.0", notes: "", received: 10, total: null } }, { ok: true, text: "Downloading 1.2.0" }],
    ["zero total", { phase: { kind: "downloading", version: "1.2.0", notes: "", received: 10, total: 0 } }, { ok: true, text: "Downloading 1.2.0" }],
    ["ready", { phase: { kind: "ready", version: "1.2.0", notes: "" } }, { ok: true, text: "1.2.0 downloaded. Restart to update" }],
    ["installing", { phase: { kind: "installing", version: "1.2.0" } }, { ok: true, text: "Installing 1.2.0…" }],
  ] as [string, Partial<UpdaterState>, { ok: boolean; text: string }][])("%s", (_name, patch, expected) => {
    expect(updateStatusLine(at(patch), now)).toEqual(expected);
  });

  it("names the check time: today's clock, or the day before it", () => {
    const today = new Date(now);
    today.setHours(8, 5, 0, 0);
    const ok = updateStatusLine(at({ lastCheck: { at: today.getTime(), error: null } }), today.getTime() + 60_000);
    expect(ok.ok).toBe(true);
    expect(ok.text).toMatch(/^Up to date · checked today \d/);
    const yesterday = today.getTime() - 86_400_000;
    const failed = updateStatusLine(at({ lastCheck: { at: yesterday, error: "dns error" } }), today.getTime());
    expect(failed.ok).toBe(false);
    expect(failed.text).toMatch(/^Can’t reach the update server \(.+, .+; will retry automatically\)$/);
    expect(failed.text).not.toContain("today");
  });

  it("reads in Chinese", () => {
    setLanguage("zh");
    expect(updateStatusLine(at({ phase: { kind: "ready", version: "1.2.0", notes: "" } }), now).text).toBe("1.2.0 已下载好，重启即可更新");
  });
});

describe("banner version", () => {
  const ready: UpdaterState = { ...initialUpdaterState, phase: { kind: "ready", version: "1.2.0", notes: "" } };
  it.each([
    ["no snooze", null, 100, "1.2.0"],
    ["snoozed for this version", { version: "1.2.0", until: 200 }, 100, null],
    ["snooze over", { version: "1.2.0", until: 200 }, 200, "1.2.0"],
    ["snoozed for an older version", { version: "1.1.9", until: 200 }, 100, "1.2.0"],
  ] as const)("%s", (_name, snooze, now, expected) => {
    expect(bannerVersion({ ...ready, snooze: snooze === null ? null : { ...snooze } }, now)).toBe(expected);
  });
  it("shows nothing outside the ready phase", () => {
    expect(bannerVersion(initialUpdaterState, 0)).toBeNull();
  });
});

describe("release notes", () => {
  const lines = (n: number) => Array.from({ length: n }, (_, i) => `line ${i + 1}`).join("\n");
  it.each([
    ["short notes stay as they are", "  Faster sync.\n", "  Faster sync.\n"],
    ["30 lines stay", lines(30), lines(30)],
    ["a 31st line is left out", lines(31), `${lines(30)}…`],
    ["Windows line ends count as lines", `${lines(40).replaceAll("\n", "\r\n")}`, `${lines(30)}…`],
    ["2,000 characters stay", "a".repeat(2000), "a".repeat(2000)],
    ["a 900 KB line is cut to 2,000 characters", "a".repeat(900_000), `${"a".repeat(2000)}…`],
    ["characters outside the BMP are never split", "😀".repeat(2001), `${"😀".repeat(2000)}…`],
    ["a cut never ends in blanks before the mark", `${"a".repeat(1999)} ${"b".repeat(10)}`, `${"a".repeat(1999)}…`],
  ])("%s", (_name, notes, expected) => {
    expect(cutNotes(notes)).toBe(expected);
  });

  it("the restart dialog and the banner's notes are cut before they are shown", async () => {
    const f = fake({
      check: async () => ({ ...found, body: `${"x".repeat(900_000)}\n${lines(100)}` }),
    });
    f.answers = [false];
    const u = await started(f);
    await u.checkForUpdate("manual");
    const message = f.dialogs[0]!.message;
    expect(message.length).toBeLessThan(2_200);
    expect(message.endsWith("…")).toBe(true);
    const phase = u.getState().phase;
    expect(phase.kind === "ready" && [...phase.notes].length).toBe(2_001);
  });
});

describe("the update flow", () => {
  it("checks 15 s after start and then every 6 hours, only when supported", async () => {
    vi.useFakeTimers();
    const f = fake({ check: async () => (f.calls.push("check"), null) });
    await started(f);
    await vi.advanceTimersByTimeAsync(firstCheckDelayMs - 1);
    expect(f.calls).toEqual([]);
    await vi.advanceTimersByTimeAsync(1);
    expect(f.calls).toEqual(["check"]);
    await vi.advanceTimersByTimeAsync(checkIntervalMs);
    expect(f.calls).toEqual(["check", "check"]);

    const off = fake({ updateSupported: async () => false });
    const u = await started(off);
    expect(u.getState().supported).toBe(false);
    await vi.advanceTimersByTimeAsync(firstCheckDelayMs + checkIntervalMs);
    expect(off.calls).toEqual([]);
  });

  it("starts only once per page", async () => {
    const f = fake();
    const supported = vi.fn(async () => true);
    const u = createUpdater({ ...f.deps, updateSupported: supported });
    await u.startUpdater();
    await u.startUpdater();
    expect(supported).toHaveBeenCalledTimes(1);
  });

  it("a manual check without support shows the development-build dialog and nothing else", async () => {
    const f = fake({ updateSupported: async () => false });
    const u = await started(f);
    await u.checkForUpdate("manual");
    expect(f.dialogs).toEqual([{ message: "Development builds don’t check for updates.", title: "Check for Updates", kind: "info" }]);
    expect(f.calls).toEqual([]);
  });

  it("an automatic check downloads with progress, stops at ready and offers nothing in a dialog", async () => {
    const f = fake();
    const u = await started(f);
    const seen: string[] = [];
    u.subscribe(() => {
      const p = u.getState().phase;
      if (p.kind === "downloading") seen.push(`${p.received}/${p.total}`);
      else seen.push(p.kind);
    });
    f.progress = [
      { event: "Started", contentLength: 1000 },
      { event: "Progress", chunkLength: 400 },
      { event: "Progress", chunkLength: 600 },
    ];
    await u.checkForUpdate("auto");
    expect(seen).toEqual(["checking", "idle", "0/null", "0/1000", "400/1000", "1000/1000", "ready"]);
    expect(u.getState().phase).toEqual({ kind: "ready", version: "1.2.0", notes: found.body });
    expect(f.dialogs).toEqual([]);
    // A later automatic check in the ready phase does nothing.
    await u.checkForUpdate("auto");
    expect(f.calls).toEqual(["check", "download 7"]);
  });

  it("a manual check offers the restart; confirming installs and restarts", async () => {
    const f = fake();
    f.answers = [true];
    const u = await started(f);
    await u.checkForUpdate("manual");
    expect(f.dialogs).toEqual([
      {
        message: "Mirelo 1.2.0 has been downloaded (you have 1.1.7). Restart to finish updating.\n\nFaster sync.",
        title: "Update Available",
        kind: "info",
      },
    ]);
    expect(f.calls).toEqual(["check", "download 7", "install 7", "restart"]);
  });

  it("Later snoozes the banner for 24 hours for that version only", async () => {
    const f = fake();
    const u = await started(f);
    await u.checkForUpdate("manual");
    const now = f.time.t;
    expect(u.getState().snooze).toEqual({ version: "1.2.0", until: now + updateSnoozeMs });
    expect(bannerVersion(u.getState(), now + updateSnoozeMs - 1)).toBeNull();
    expect(bannerVersion(u.getState(), now + updateSnoozeMs)).toBe("1.2.0");
    // A manual check in the ready phase goes straight to the dialog, without a new check.
    await u.checkForUpdate("manual");
    expect(f.calls).toEqual(["check", "download 7"]);
    expect(f.dialogs).toHaveLength(2);
  });

  it("a manual check while downloading or checking says so and starts nothing", async () => {
    let release!: () => void;
    const f = fake();
    f.deps.download = (rid) => {
      f.calls.push(`download ${rid}`);
      return new Promise<void>((r) => (release = r));
    };
    const u = await started(f);
    const first = u.checkForUpdate("auto");
    await vi.waitFor(() => expect(u.getState().phase.kind).toBe("downloading"));
    await u.checkForUpdate("manual");
    expect(f.notices).toEqual(["Downloading the new version. You’ll be notified when it’s ready"]);
    release();
    await first;

    const g = fake();
    let answer!: (u: FoundUpdate | null) => void;
    g.deps.check = () => new Promise((r) => (answer = r));
    const v = await started(g);
    const checking = v.checkForUpdate("auto");
    await v.checkForUpdate("manual");
    expect(g.notices).toEqual(["Checking for updates…"]);
    answer(null);
    await checking;
    expect(f.calls).toEqual(["check", "download 7"]);
  });

  it("a failed check is recorded; only a manual one shows the dialog with the download page", async () => {
    const f = fake({ check: async () => Promise.reject("error sending request for url (https://u.example/m.json)") });
    const u = await started(f);
    await u.checkForUpdate("auto");
    expect(u.getState().lastCheck).toEqual({ at: f.time.t, error: "error sending request for url (https://u.example/m.json)" });
    expect(u.getState().phase.kind).toBe("idle");
    expect(f.dialogs).toEqual([]);
    await u.checkForUpdate("manual");
    expect(f.dialogs).toEqual([
      {
        message: "Can’t reach the update server.\n\nYou can also download the latest version from https://example.org/mirelo.",
        title: "Couldn’t Check for Updates",
        kind: "error",
      },
    ]);
  });

  it("without a download page the failure dialog has no second paragraph", async () => {
    const f = fake({ check: async () => Promise.reject("Invalid input: x"), downloadPage: "" });
    const u = await started(f);
    await u.checkForUpdate("manual");
    expect(f.dialogs[0]!.message).toBe("Invalid input.");
  });

  it("no update: a manual check says the running version is up to date", async () => {
    const f = fake({ check: async () => null });
    const u = await started(f);
    await u.checkForUpdate("manual");
    expect(f.dialogs).toEqual([{ message: "Mirelo 1.1.7 is up to date.", title: "Check for Updates", kind: "info" }]);
    expect(u.getState().lastCheck).toEqual({ at: f.time.t, error: null });
  });

  it("a failed download goes back to idle, reports a crash and, when manual, names the version", async () => {
    const f = fake({ download: async () => Promise.reject("minisign: signature verification failed") });
    const u = await started(f);
    await u.checkForUpdate("manual");
    expect(u.getState().phase).toEqual({ kind: "idle" });
    expect(u.getState().lastCheck?.error).toBe("minisign: signature verification failed");
    expect(f.deps.reportError).toHaveBeenCalledWith("minisign: signature verification failed", "updater.download");
    expect(f.dialogs).toEqual([
      { message: "Couldn’t download version 1.2.0: Update signature check failed; install refused.", title: "Check for Updates", kind: "error" },
    ]);
  });

  it("progress events after the download stopped are ignored", async () => {
    let late!: (e: DownloadEvent) => void;
    const f = fake({
      download: async (_rid, onEvent) => {
        late = onEvent;
        throw new Error("network down");
      },
    });
    const u = await started(f);
    await u.checkForUpdate("auto");
    late({ event: "Progress", chunkLength: 5 });
    expect(u.getState().phase).toEqual({ kind: "idle" });
  });

  it("a failed install puts the ready phase back and explains, without restarting", async () => {
    const f = fake({ install: async () => Promise.reject("rename: Permission denied") });
    const u = await started(f);
    await u.checkForUpdate("auto");
    await u.installUpdate();
    expect(u.getState().phase).toEqual({ kind: "ready", version: "1.2.0", notes: found.body });
    expect(f.dialogs).toEqual([
      {
        message:
          "No permission to replace the app. Install Mirelo in a folder of its own under ~/.local, or update it with your package manager.\n\nYou can also download 1.2.0 from https://example.org/mirelo.",
        title: "Update Not Installed",
        kind: "error",
      },
    ]);
    expect(f.calls).not.toContain("restart");
  });

  it("install and snooze do nothing outside the ready phase", async () => {
    const f = fake();
    const u = await started(f);
    await u.installUpdate();
    u.snoozeUpdate();
    expect(f.calls).toEqual([]);
    expect(u.getState().snooze).toBeNull();
  });
});
