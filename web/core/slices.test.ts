import { describe, expect, it } from "vitest";
import { jsonArrayText, runAtOnce, runSliced, type Slices } from "./slices";

describe("sliced work", () => {
  it("pauses only once a slice has used its budget, and answers what the work returns", async () => {
    const log: string[] = [];
    let t = 0;
    // Each piece takes 4 ms: with a budget of 10 ms a slice holds three pieces.
    function* pieces(): Slices<number> {
      for (let i = 0; i < 7; i++) {
        t += 4;
        log.push(`${i}`);
        yield;
      }
      return 7;
    }
    const result = await runSliced(pieces(), { elapsed: () => t, budgetMs: 10, pause: async () => void log.push("pause") });
    expect(result).toBe(7);
    expect(log.join(" ")).toBe("0 1 2 pause 3 4 5 pause 6");
    expect(runAtOnce(pieces())).toBe(7);
  });

  it.each([0, 1, 499, 500, 501, 1234])("the text of %i records is JSON.stringify's", (n) => {
    const items = Array.from({ length: n }, (_, i) => ({ recordName: `task:"t${i}"`, kind: "task", payload: `{"id":"t${i}","title":"\\u00e9 ${i}"}`, updatedAt: i, updatedBy: "p" }));
    expect(runAtOnce(jsonArrayText(items))).toBe(JSON.stringify(items));
  });
});
