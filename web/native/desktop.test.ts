import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installFakeHost, type FakeHost } from "../fake-host";
import { setLanguage } from "../locale";
import { openMaps } from "./maps";
import { trayUpdate } from "./tray";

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

describe("maps and tray", () => {
  it("sends each command with its argument keys", async () => {
    for (const cmd of ["open_maps", "tray_update"]) host.answer(cmd, null);
    await openMaps("西湖 断桥");
    await trayUpdate(2, ["09:00 开会", "全天 交房租"]);
    expect(host.calls).toEqual([
      { cmd: "open_maps", args: { query: "西湖 断桥" } },
      { cmd: "tray_update", args: { payload: { count: 2, items: ["09:00 开会", "全天 交房租"] } } },
    ]);
  });
});
