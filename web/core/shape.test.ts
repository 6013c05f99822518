import { describe, expect, it } from "vitest";
import { hasOwn, isPlainObject, isTextList, ownValue } from "./shape";

describe("shape checks", () => {
  it.each([
    [[], true],
    [["a", ""], true],
    [["a", 1], false],
    ["a", false],
    [null, false],
    [{ 0: "a", length: 1 }, false],
  ])("isTextList(%j) is %j", (value, expected) => {
    expect(isTextList(value)).toBe(expected);
  });

  it.each([
    [{}, true],
    [{ a: 1 }, true],
    [null, false],
    [[], false],
    ["{}", false],
    [3, false],
  ])("isPlainObject(%j) is %j", (value, expected) => {
    expect(isPlainObject(value)).toBe(expected);
  });


  const parsed = JSON.parse('{"__proto__": {"region": "US"}, "own": 1}') as object;

  it.each([
    ["own", true, 1],
    ["region", false, undefined],
    ["toString", false, undefined],
    ["constructor", false, undefined],
    ["missing", false, undefined],
  ])("own key %j: hasOwn %j, ownValue %j", (key, has, value) => {
    expect(hasOwn(parsed, key)).toBe(has);
    expect(ownValue(parsed, key)).toBe(value);
  });
});
