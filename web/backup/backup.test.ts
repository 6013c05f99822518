import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { backupSummary, buildBackup, stringifyBackup, type BackupDocument } from "../core/backup";
import { setLanguage } from "../locale";
import type { ICloudEntry, ICloudListResult } from "../native/types";
import { occ, task } from "../reminders/test-fixtures";
import {
  currentDiskWarning,
  findMacBackup,
  formatGigabytes,
  isPhoneBackupName,
  loadBackupListing,
  lowSpaceAdvice,
  newestPhoneBackup,
  normalizeBackupEntries,
  placeholderToName,
  withDiskHint,
} from "./listing";
import { backUpThisComputer, importFromFile, restoreBackup, type FlowDeps } from "./flows";

const gib = 1024 ** 3;
const entry = (rawName: string, modifiedAt: number, downloaded = true, size = 10): ICloudEntry => ({ rawName, modifiedAt, size, downloaded });

const phoneDoc: BackupDocument = buildBackup([task("t1", { title: "from the phone" })], [occ("o1", "t1", 5_000_000)], [], 1_780_000_000_000, "iPhone");
const phoneText = stringifyBackup(phoneDoc);

beforeEach(() => setLanguage("en"));
afterEach(() => setLanguage("zh"));

describe("backup names", () => {
  it.each([
    [".latest.json.icloud", "latest.json"],
    ["..icloud", "..icloud"],
    [".a.icloud", "a"],
    ["latest.json", "latest.json"],
    ["latest.json.icloud", "latest.json.icloud"],
    [".hidden.json", ".hidden.json"],
  ])("placeholderToName(%j)", (raw, name) => {
    expect(placeholderToName(raw)).toBe(name);
  });

  it.each([
    ["latest.json", true],
    ["daily-20260601.json", true],
    ["daily-2026061.json", false],
    ["daily-202606011.json", false],
    ["xdaily-20260601.json", false],
    ["daily-20260601.json.bak", false],
    ["mac-latest.json", false],
    ["Latest.json", false],
  ])("isPhoneBackupName(%j) is %s", (name, expected) => {
    expect(isPhoneBackupName(name)).toBe(expected);
  });
});

describe("normalizeBackupEntries", () => {
  it.each([
    [
      "a downloaded file wins over its placeholder listed first",
      [entry(".latest.json.icloud", 5, false), entry("latest.json", 4)],
      [["latest.json", 4, true]],
    ],
    [
      "and over its placeholder listed after it",
      [entry("latest.json", 4), entry(".latest.json.icloud", 5, false)],
      [["latest.json", 4, true]],
    ],
    [
      "hidden files and other kinds never appear, placeholders of them neither",
      [entry(".x.json", 1), entry("notes.txt", 2), entry(".notes.txt.icloud", 3, false), entry("..json.icloud", 4, false)],
      [],
    ],
    [
      "newest first; equal times by name",
      [entry("latest.json", 7), entry("daily-20260601.json", 7), entry("mac-latest.json", 9)],
      [
        ["mac-latest.json", 9, true],
        ["daily-20260601.json", 7, true],
        ["latest.json", 7, true],
      ],
    ],
  ] as [string, ICloudEntry[], [string, number, boolean][]][])("%s", (_name, input, expected) => {
    expect(normalizeBackupEntries(input).map((e) => [e.name, e.modifiedAt, e.downloaded])).toEqual(expected);
  });

  it("picks the phone's newest backup; on equal times the daily one; never this computer's", () => {
    const entries = normalizeBackupEntries([entry("latest.json", 7), entry("daily-20260601.json", 7), entry("mac-latest.json", 9)]);
    expect(newestPhoneBackup(entries)?.name).toBe("daily-20260601.json");
    expect(findMacBackup(entries)?.modifiedAt).toBe(9);
    expect(newestPhoneBackup(normalizeBackupEntries([entry("mac-latest.json", 9)]))).toBeNull();
    expect(findMacBackup(normalizeBackupEntries([entry("latest.json", 1)]))).toBeNull();
  });
});

describe("low-space advice", () => {
  it.each([
    [null, null],
    [-1, null],
    [Number.NaN, null],
    [Number.POSITIVE_INFINITY, null],
    [10 * gib, null],
    [10 * gib - 1, "10.0"],
    [3 * gib, "3.0"],
    [0, "0.0"],
  ])("free %s bytes", (free, gb) => {
    const advice = lowSpaceAdvice(free);
    if (gb === null) expect(advice).toBeNull();
    else expect(advice).toBe(`Only ${gb} GB left on this computer. The cloud drive may pause downloads, so backups from your phone can't be read. Free up at least 10 GB and try again.`);
  });

  it("formats and appends", () => {
    expect(formatGigabytes(1.25 * gib)).toBe("1.3");
    expect(withDiskHint("Failed", null)).toBe("Failed");
    expect(withDiskHint("Failed", "low")).toBe("Failed (low)");
    setLanguage("zh");
    expect(withDiskHint("失败", "空间不足")).toBe("失败（空间不足）");
    expect(lowSpaceAdvice(3 * gib)).toBe("这台电脑只剩 3.0 GB 空间，云盘可能暂停下载，手机的备份会读不到。清理出 10 GB 以上再试");
  });
});

describe("loadBackupListing", () => {
  const listing = (result: ICloudListResult, read: (name: string) => Promise<string> = async () => phoneText) => ({
    icloudList: async () => result,
    icloudRead: vi.fn(read),
  });

  it("a failed listing that still carries the free space gives the hint and sets the warning", async () => {
    const state = await loadBackupListing(listing({ ok: false, error: "No folder", freeBytes: 3 * gib }));
    expect(state).toEqual({ kind: "error", error: `No folder (${currentDiskWarning()})` });
    expect(currentDiskWarning()).toContain("3.0 GB");
    await loadBackupListing(listing({ ok: false, error: "No folder", freeBytes: null }));
    expect(currentDiskWarning()).toBeNull();
  });

  it("reads the newest phone backup and summarises it, and finds this computer's", async () => {
    const deps = listing({
      ok: true,
      branch: "direct",
      entries: [entry("daily-20260501.json", 1), entry("latest.json", 5), entry("mac-latest.json", 9)],
      freeBytes: 100 * gib,
    });
    const state = await loadBackupListing(deps);
    expect(deps.icloudRead).toHaveBeenCalledWith("latest.json");
    expect(state).toEqual({
      kind: "ready",
      data: {
        branch: "direct",
        phone: { name: "latest.json", modifiedAt: 5, size: 10, downloaded: true },
        phoneInfo: { ok: true, text: backupSummary(phoneDoc) },
        mac: { name: "mac-latest.json", modifiedAt: 9, size: 10, downloaded: true },
      },
    });
  });

  it.each([
    ["a refused document", async () => "{}", /^Invalid backup format/],
    ["a failed read", async () => Promise.reject(new Error("Timed out")), /^Timed out \(Only 3\.0 GB/],
  ] as [string, () => Promise<string>, RegExp][])("%s shows its error under the phone row", async (_name, read, pattern) => {
    const state = await loadBackupListing(
      listing({ ok: true, branch: "container", entries: [entry("latest.json", 5)], freeBytes: 3 * gib }, read),
    );
    expect(state.kind).toBe("ready");
    const info = state.kind === "ready" ? state.data.phoneInfo : null;
    expect(info?.ok).toBe(false);
    expect(info !== null && !info.ok ? info.error : "").toMatch(pattern);
  });

  it("no phone backup: nothing is read", async () => {
    const deps = listing({ ok: true, branch: "container", entries: [], freeBytes: null });
    expect(await loadBackupListing(deps)).toEqual({ kind: "ready", data: { branch: "container", phone: null, phoneInfo: null, mac: null } });
    expect(deps.icloudRead).not.toHaveBeenCalled();
  });
});

interface Flow {
  deps: FlowDeps;
  dialogs: { message: string; title: string | null | undefined; kind: string | undefined; ok?: string | null }[];
  notices: [string, string][];
  imported: BackupDocument[];
  answers: boolean[];
}

function flow(over: Partial<FlowDeps> = {}): Flow {
  const f: Flow = { dialogs: [], notices: [], imported: [], answers: [] } as unknown as Flow;
  f.deps = {
    icloudRead: async () => phoneText,
    pickBackupFile: async () => phoneText,
    messageDialog: async (message, o) => {
      f.dialogs.push({ message, title: o.title, kind: o.kind, ok: o.okLabel });
      return f.answers.shift() ?? false;
    },
    importAction: async (doc) => {
      f.imported.push(doc);
      return true;
    },
    backupAction: async () => 1,
    pushNotice: (text, kind) => void f.notices.push([text, kind]),
    ...over,
  };
  return f;
}

const phoneEntry = { name: "latest.json", modifiedAt: 5, size: 10, downloaded: true };

describe("restore and import", () => {
  const cases = [
    {
      name: "restore",
      run: (f: Flow) => restoreBackup(phoneEntry, f.deps),
      title: "Restore from Cloud Drive",
      ok: "Replace and Restore",
      refusedTitle: "Can’t Restore",
      confirm: () => `${backupSummary(phoneDoc)}\n\nRestoring replaces all reminders on this computer (a copy is saved on this computer first). Continue?`,
      failed: (e: string) => `Couldn’t restore from the cloud drive folder: ${e}`,
      readKey: "icloudRead" as const,
    },
    {
      name: "import",
      run: (f: Flow) => importFromFile(f.deps),
      title: "Import from Backup",
      ok: "Replace and Import",
      refusedTitle: "Can’t Import",
      confirm: () => `${backupSummary(phoneDoc)}\n\nImporting replaces all reminders on this computer (your current data is saved aside first). Continue?`,
      failed: (e: string) => `Import failed: ${e}`,
      readKey: "pickBackupFile" as const,
    },
  ];

  describe.each(cases)("$name", (c) => {
    it("asks with the summary and imports once confirmed", async () => {
      const f = flow();
      f.answers = [true];
      await c.run(f);
      expect(f.dialogs).toEqual([{ message: c.confirm(), title: c.title, kind: "warning", ok: c.ok }]);
      expect(f.imported.map((d) => [d.deviceName, d.tasks.map((t) => t.title)])).toEqual([["iPhone", ["from the phone"]]]);
      expect(f.notices).toEqual([]);
    });

    it("cancelling the confirmation changes nothing and shows no notice", async () => {
      const f = flow();
      await c.run(f);
      expect(f.imported).toEqual([]);
      expect(f.notices).toEqual([]);
    });

    it("a refused document is explained in a dialog and nothing is imported", async () => {
      const f = flow({ [c.readKey]: async () => '{"version": 99}' });
      await c.run(f);
      expect(f.dialogs).toHaveLength(1);
      expect(f.dialogs[0]!.title).toBe(c.refusedTitle);
      expect(f.dialogs[0]!.kind).toBe("error");
      expect(f.imported).toEqual([]);
    });

    it("a failed read becomes an error notice", async () => {
      const f = flow({ [c.readKey]: async () => Promise.reject("Backup file not found: latest.json") });
      await c.run(f);
      expect(f.notices).toEqual([[c.failed("Backup file not found: latest.json"), "error"]]);
      expect(f.imported).toEqual([]);
    });
  });

  it("a cancelled file pick ends the import silently", async () => {
    const f = flow({ pickBackupFile: async () => null });
    await importFromFile(f.deps);
    expect(f.dialogs).toEqual([]);
    expect(f.notices).toEqual([]);
  });

  it("restore failures carry the low-space hint of the last listing", async () => {
    await loadBackupListing({ icloudList: async () => ({ ok: false, error: "x", freeBytes: 2 * gib }), icloudRead: async () => "" });
    const f = flow({ icloudRead: async () => Promise.reject(new Error("Timed out")) });
    await restoreBackup(phoneEntry, f.deps);
    expect(f.notices[0]![0]).toBe(`Couldn’t restore from the cloud drive folder: Timed out (${currentDiskWarning()})`);
  });
});

describe("backing up this computer", () => {
  it("says where it went and asks for a new listing", async () => {
    const f = flow();
    expect(await backUpThisComputer(f.deps)).toBe(true);
    expect(f.notices).toEqual([["Backed up to the cloud drive folder (mac-latest.json)", "info"]]);
  });

  it("a failure is an error notice with the low-space hint", async () => {
    await loadBackupListing({ icloudList: async () => ({ ok: true, branch: "container", entries: [], freeBytes: 1 * gib }), icloudRead: async () => "" });
    const f = flow({ backupAction: async () => Promise.reject(new Error("Disk full")) });
    expect(await backUpThisComputer(f.deps)).toBe(false);
    expect(f.notices).toEqual([[`Couldn’t back up to the cloud drive folder: Disk full (${currentDiskWarning()})`, "error"]]);
  });
});
