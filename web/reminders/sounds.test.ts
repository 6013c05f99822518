import { afterEach, describe, expect, it } from "vitest";
import { setLanguage } from "../locale";
import { desiredRequests } from "./desired";
import { normalizeSoundId, notifSound, soundFileName, soundOptions, soundSetting } from "./sounds";
import { at, dateOnlyOcc, occ, state, task } from "./test-fixtures";

afterEach(() => setLanguage("zh"));

describe("sound setting", () => {
  it.each([
    ["knock", "knock"],
    ["default", "default"],
    ["trumpet", "default"],
    ["Knock", "default"],
    ["", "default"],
    [null, "default"],
    [3, "default"],
  ])("normalizes %j to %s", (value, expected) => {
    expect(normalizeSoundId(value)).toBe(expected);
  });

  it.each([
    [[], "default"],
    [[{ key: "sound.id", value: "knock" }], "knock"],
    [[{ key: "sound.id", value: "bogus" }], "default"],
    [
      [
        { key: "sound.id", value: "ripple" },
        { key: "sound.id", value: "knock" },
      ],
      "ripple",
    ],
  ])("reads %j as %s", (kv, expected) => {
    expect(soundSetting(state([], [], kv))).toBe(expected);
  });

  it.each([
    ["bogus", null],
    ["knock", "mirelo_knock.caf"],
  ])("with %s in the setting every request carries sound %j", (value, sound) => {
    const s = state([task("t1"), task("t2")], [occ("o1", "t1", at(10)), dateOnlyOcc("o2", "t2", 1)], [{ key: "sound.id", value }]);
    const requests = desiredRequests(s, at(8));
    expect(requests).toHaveLength(2);
    expect(requests.every((r) => r.sound === sound)).toBe(true);
  });
});

describe("sound files", () => {
  it.each([
    ["default", "", null],
    ["starlight", "mirelo_starlight.caf", "mirelo_starlight.caf"],
    ["dingdong", "mirelo_dingdong.caf", "mirelo_dingdong.caf"],
    // Never a file name built from an unchecked text.
    ["../../x", "mirelo_../../x.caf", null],
  ])("%s: preview name %j, notification sound %j", (id, file, sound) => {
    expect(soundFileName(id)).toBe(file);
    expect(notifSound(id)).toBe(sound);
  });
});

describe("soundOptions", () => {
  it("lists the catalogue in order and names it in the current language", () => {
    setLanguage("zh");
    const zh = soundOptions.map((o) => [o.id, o.name, o.hint]);
    setLanguage("en");
    const en = soundOptions.map((o) => [o.id, o.name, o.hint]);
    expect(zh).toEqual([
      ["default", "系统默认", "手机自带的提醒声"],
      ["starlight", "星光", "上行的小钟声"],
      ["morning", "晨光", "轻快的马林巴"],
      ["dingdong", "叮咚", "两声门铃"],
      ["ripple", "涟漪", "最柔和，适合安静的场合"],
      ["knock", "轻敲", "最醒目，适合不能错过的事"],
    ]);
    expect(en).toEqual([
      ["default", "System Default", "Your phone's built-in alert sound"],
      ["starlight", "Starlight", "Rising little chimes"],
      ["morning", "Morning", "Bright, bouncy marimba"],
      ["dingdong", "Ding Dong", "Two doorbell tones"],
      ["ripple", "Ripple", "The softest, good for quiet places"],
      ["knock", "Knock", "The most noticeable, for things you can't miss"],
    ]);
  });
});
