import { describe, expect, it } from "vitest";
import type { BackupDocument } from "../backup";
import { importState } from "./import";
import { setSound } from "./sounds";
import { at, context, occ, state, task } from "./test-fixtures";

function backup(fields: Partial<BackupDocument>): BackupDocument {
  return { schemaVersion: 2, exportedAt: at(7), deviceName: "phone", tasks: [], occurrences: [], kv: [], ...fields };
}

describe("importState", () => {
  it("withdraws own notifications, keeps this machine's settings, plans afresh and rolls over", async () => {
    const current = state([task("old")], [occ("x", "old", at(12))], [
      { key: "sync.deviceId", value: "mine" },
      { key: "sound.id", value: "knock" },
    ]);
    const snapshot = backup({
      tasks: [task("t", { leadMin: 10 }), task("u")],
      occurrences: [occ("o", "t", at(10), { waveAlarmIds: ["mrl.o.1.0"] }), occ("p", "u", at(7))],
      kv: [
        { key: "device.name", value: "theirs" },
        { key: "sound.id", value: "ripple" },
      ],
    });
    const ctx = context(at(8));
    ctx.notifier.pendingIds = ["mrl.x.5.0", "mrl.day-digest.1.a", "other"];
    const result = await importState(current, snapshot, ctx);
    expect(result.state.kv).toEqual([
      { key: "sound.id", value: "ripple" },
      { key: "sync.deviceId", value: "mine" },
    ]);
    expect(result.state.occurrences.map((o) => [o.id, o.state, o.waveAlarmIds])).toEqual([
      ["o", "scheduled", [`mrl.o.${at(9, 50)}.0`]],
      ["p", "missed", [`mrl.p.${at(7)}.0`]],
    ]);
    expect(ctx.notifier.calls.slice(0, 2)).toEqual(["cancel mrl.x.5.0,mrl.day-digest.1.a", "cancelOcc x"]);
    expect(ctx.notifier.calls.at(-1)).toBe(`schedule mrl.o.${at(9, 50)}.0`);
    // The flags pinned by the import described the active instance; the missed one derives its own.
    expect(result.state.occurrences[1]).not.toHaveProperty("reminderCancelled");
    expect(result.state.occurrences[0]).toMatchObject({ reminderCancelled: false, isNote: false });
  });
});

describe("setSound", () => {
  it("stores the sound and reschedules every wanted notification with it, without a roll-over", async () => {
    const s = state([task("t")], [occ("o", "t", at(10)), occ("late", "t", at(7))], [{ key: "sound.id", value: "knock" }]);
    const ctx = context(at(8));
    ctx.notifier.pendingIds = [`mrl.o.${at(10)}.0`, "foreign"];
    const result = await setSound(s, "ripple", ctx);
    expect(result.state.kv).toEqual([{ key: "sound.id", value: "ripple" }]);
    expect(result.state.occurrences).toBe(s.occurrences);
    expect(ctx.notifier.calls).toEqual([`cancel mrl.o.${at(10)}.0`, `schedule mrl.o.${at(10)}.0`]);
    expect(ctx.notifier.scheduled[0]?.sound).toBe("mirelo_ripple.caf");
  });

  it("setting the sound already chosen changes no data", async () => {
    const s = state([], [], [{ key: "sound.id", value: "knock" }]);
    expect((await setSound(s, "knock", context(at(8)))).changed).toBe(false);
  });
});
