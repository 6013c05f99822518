import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { afterEach, describe, expect, it } from "vitest";
import { checkImports, importSpecifiers } from "./check-imports.mjs";

let root: string | null = null;

afterEach(() => {
  if (root !== null) rmSync(root, { recursive: true, force: true });
  root = null;
});

function tree(files: Record<string, string>): string {
  root = mkdtempSync(join(tmpdir(), "mirelo-imports-"));
  for (const [path, text] of Object.entries(files)) {
    mkdirSync(dirname(join(root, path)), { recursive: true });
    writeFileSync(join(root, path), text);
  }
  return root;
}

describe("import specifiers", () => {
  it("finds every kind of import and skips commented ones", () => {
    const text = [
      'import { a } from "./a";',
      'import type {\n  B,\n} from "./b";',
      'export * from "./c";',
      'export { d } from "./d";',
      'import "./e";',
      // Escaped so that the checker, reading this file, does not take it for an import.
      "const f = await import(\u0022./f\u0022);",
      '// import { g } from "./g";',
      '/* import { h } from "./h"; */',
      'const text = "x from y";',
    ].join("\n");
    expect(importSpecifiers(text).sort()).toEqual(["./a", "./b", "./c", "./d", "./e", "./f"]);
  });
});

describe("boundaries", () => {
  it("accepts the allowed directions", () => {
    const dir = tree({
      "core/model.ts": 'import type { T } from "./rules/types";\nexport const m = 1;',
      "core/rules/types.ts": "export type T = number;",
      "core/ops.ts": 'import { plan } from "../reminders/plan";\nimport { m } from "./model";',
      "reminders/plan.ts": 'import type { R } from "../native/types";\nimport { m } from "../core/model";\nexport const plan = m;',
      "native/types.ts": "export type R = string;",
      "ui/view.tsx": 'import { createElement } from "react";\nimport { m } from "../core/model";\nimport { plan } from "../reminders/plan";',
    });
    expect(checkImports(dir)).toEqual([]);
  });

  it("takes style sheets and pictures as leaves that must exist", () => {
    const dir = tree({
      "ui/scene.ts": 'import "./scene.css";\nimport day from "./art/day.webp";\nimport gone from "./art/gone.webp";',
      "ui/scene.css": ".a {}",
      "ui/art/day.webp": "RIFF",
    });
    expect(checkImports(dir)).toEqual(['ui/scene.ts: cannot resolve "./art/gone.webp"']);
  });

  it.each([
    ["core/a.ts", 'import { f } from "../ui/format/time";', "ui/format/time.ts", "core must not import ui/"],
    ["core/a.ts", 'import type { F } from "../ui/format";', "ui/format/index.ts", "core must not import ui/"],
    ["core/a.ts", 'export { f } from "../native/store";', "native/store.ts", "core must not talk to the host"],
    ["core/a.ts", 'import { invoke } from "../framework";', "framework.ts", "core must not talk to the host"],
    ["core/a.ts", 'import { useState } from "react";', null, "core must not import React or the DOM"],
    ["core/a.ts", 'import { createRoot } from "react-dom/client";', null, "core must not import React or the DOM"],
    ["reminders/a.ts", 'import { f } from "../ui/format/rows";', "ui/format/rows.ts", "reminders must not import ui/"],
    ["reminders/a.ts", 'import { nativeNotifier } from "../native/notifications";', "native/notifications.ts", "never call the host"],
    ["sync/a.ts", 'import { syncEnqueue } from "../native/unregistered/sync";', "native/unregistered/sync.ts", "never call the host"],
    ["sync/a.ts", 'import { useState } from "react";', null, "sync must not import React or the DOM"],
    ["sync/a.ts", 'import { f } from "../ui/format/rows";', "ui/format/rows.ts", "sync must not import ui/"],
  ])("%s: %s", (from, text, target, reason) => {
    const files: Record<string, string> = { [from]: text };
    if (target !== null) files[target] = "export const f = 1;";
    const problems = checkImports(tree(files));
    expect(problems).toHaveLength(1);
    expect(problems[0]).toContain(from);
    expect(problems[0]).toContain(reason);
  });

  it("reports a loop once, type-only imports included, and a path that does not resolve", () => {
    const dir = tree({
      "core/a.ts": 'import type { B } from "./b";\nexport type A = 1;',
      "core/b.ts": 'import { c } from "./c";\nexport type B = 2;',
      "core/c.ts": 'import type { A } from "./a";\nexport const c = 3;',
      "core/d.ts": 'import { gone } from "./missing";',
    });
    expect(checkImports(dir).sort()).toEqual([
      'core/d.ts: cannot resolve "./missing"',
      "import loop: core/a.ts <-> core/b.ts <-> core/c.ts",
    ]);
  });
});
