// Each web benchmark is run by naming its folder (`npx vitest bench --run ../bench/<name>`), and
// vitest picks every benchmark file whose path contains the name given: a folder whose name
// starts with another's would also run the other's benchmarks.
import { readdirSync } from "node:fs";
import { fileURLToPath } from "node:url";
import { relative, sep } from "node:path";
import { describe, expect, it } from "vitest";
import { createVitest } from "vitest/node";

const web = fileURLToPath(new URL("..", import.meta.url));
const benchRoot = fileURLToPath(new URL("../../bench", import.meta.url));
const folders = readdirSync(benchRoot, { withFileTypes: true })
  .filter((e) => e.isDirectory())
  .map((e) => e.name);

describe("benchmark paths", () => {
  it("naming a benchmark folder runs the benchmarks of that folder only", async () => {
    const vitest = await createVitest("benchmark", { watch: false, run: true, root: web }, {}, {});
    try {
      const strays: Record<string, string[]> = {};
      for (const name of folders) {
        const picked = (await vitest.globTestSpecifications([`../bench/${name}`])).map((s) => relative(benchRoot, s.moduleId));
        const outside = picked.filter((file) => !file.startsWith(`${name}${sep}`));
        if (outside.length > 0) strays[name] = outside;
      }
      expect(strays).toEqual({});
      // The check saw the benchmark files at all.
      expect((await vitest.globTestSpecifications(["../bench/"])).length).toBeGreaterThan(5);
    } finally {
      await vitest.close();
    }
  });
});
