import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { installFakeHost, type FakeHost } from "../fake-host";
import { setLanguage } from "../locale";
import { pickBackupFile } from "./backup-file";

let host: FakeHost;

beforeEach(() => {
  setLanguage("zh");
  host = installFakeHost();
});

afterEach(() => host.uninstall());

describe("backup file picker", () => {
  it("pickBackupFile treats null as cancelled and refuses a non-text", async () => {
    host.answer("pick_backup_file", null);
    await expect(pickBackupFile()).resolves.toBeNull();
    host.answer("pick_backup_file", { text: "x" });
    await expect(pickBackupFile()).rejects.toThrow("pick_backup_file 返回值不是字符串");
  });

  it("answers the chosen file's text as it came", async () => {
    host.answer("pick_backup_file", '{"version":1}');
    await expect(pickBackupFile()).resolves.toBe('{"version":1}');
  });
});
