import { describe, expect, it } from "vitest";
import {
  digestHash,
  digestNotifId,
  isDigestNotifId,
  isNotifIdOf,
  isOwnNotifId,
  msDigits,
  notifIdFireAt,
  notifRequestId,
} from "./ids";

describe("digest hash", () => {
  it.each([
    ["", "45h"], // 5381 untouched
    ["abc", "375fut"],
    // An astral character counts once, by its code point, not as two UTF-16 units.
    ["😀", (((5381 * 33) % 2 ** 32) ^ 0x1f600).toString(36)],
  ])("hashes %j to %s", (text, expected) => {
    expect(digestHash(text)).toBe(expected);
  });

  it("wraps at 32 bits and stays unsigned on long texts", () => {
    const text = "提醒".repeat(500);
    let h = 5381n;
    for (const ch of text) h = ((h * 33n) % 2n ** 32n) ^ BigInt(ch.codePointAt(0) as number);
    expect(digestHash(text)).toBe(h.toString(36));
  });
});

describe("msDigits", () => {
  it.each([
    [0, "0"],
    [9_999_999, "9999999"],
    [10_000_000, "10000000"],
    [10_000_005, "10000005"],
    [1_750_000_000_001, "1750000000001"],
    [1_750_000_000_000_000, "1750000000000000"],
    [Number.MAX_SAFE_INTEGER, "9007199254740991"],
    [-1_750_000_000_000, "-1750000000000"],
    [1e21, "1000000000000000000000"],
    [1_750_000_000_000.6, "1750000000001"],
  ])("writes %d as %s", (ms, digits) => {
    expect(msDigits(ms)).toBe(digits);
  });
});

describe("notification ids", () => {
  it("writes reminder and digest ids with plain decimal times", () => {
    expect(notifRequestId("o-1", 1_750_000_000_000, 0)).toBe("mrl.o-1.1750000000000.0");
    expect(notifRequestId("t@5", 1e21, 0)).toBe("mrl.t@5.1000000000000000000000.0");
    expect(digestNotifId(1_750_000_000_000, "a", "b")).toBe(`mrl.day-digest.1750000000000.${digestHash("a\nb")}`);
  });

  it.each([
    ["mrl.o-1.5.0", true, false],
    ["mrl.day-digest.5.abc", true, true],
    ["mrl.", true, false],
    ["mrl-day-digest.5.x", false, false],
    ["MRL.o.5.0", false, false],
    ["other.mrl.o.5.0", false, false],
    ["", false, false],
  ])("%j: own %s, digest %s", (id, own, digest) => {
    expect(isOwnNotifId(id)).toBe(own);
    expect(isDigestNotifId(id)).toBe(digest);
  });

  it.each([
    ["mrl.o-1.1750000000000.0", 1_750_000_000_000],
    ["mrl.a.b.c.42.0", 42], // an occurrence id with dots
    ["mrl.day-digest.123.zz", 123],
    ["mrl.o.-5.0", -5],
    ["mrl.o.5", null],
    ["mrl.o.x.0", null],
    ["mrl.day-digest.x.zz", null],
    ["other.o.5.0", null],
  ])("reads the fire time of %j as %s", (id, expected) => {
    expect(notifIdFireAt(id)).toBe(expected);
  });

  it.each([
    ["mrl.o1.100.0", "o1", true],
    ["mrl.o1.100.0", "o", false],
    ["mrl.o1.100.0", "o1.100", false],
    ["mrl.o1.x.0", "o1", false],
    ["sync-repair", "o1", false],
    ["day-digest", "o1", false],
  ])("%j belongs to occurrence %j: %s", (id, occId, expected) => {
    expect(isNotifIdOf(id, occId)).toBe(expected);
  });
});
