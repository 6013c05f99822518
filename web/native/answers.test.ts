import { describe, expect, it } from "vitest";
import { nativeErrorOr } from "./answers";

describe("answer fields", () => {
  it.each([
    [{ error: "磁盘已满" }, "磁盘已满"],
    [{ error: "" }, "fallback"],
    [{ error: 3 }, "fallback"],
    [{}, "fallback"],
    ["磁盘已满", "fallback"],
    [null, "fallback"],
  ])("nativeErrorOr(%j) is %j", (answer, expected) => {
    expect(nativeErrorOr(answer, "fallback")).toBe(expected);
  });
});
