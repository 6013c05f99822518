#!/usr/bin/env node
// Checks the import boundaries of the web code and fails with one line per breach.
//
// The layers, from the bottom:
//   core/        the model, calendar days, rules, parsers, backup: pure logic. It imports no
//                interface code (ui/, React, the DOM) and never talks to the host (native/,
//                framework.ts), so it runs the same under tests, benchmarks and the page.
//   reminders/   plans notification requests from the model. It builds on core/ and reads the
//                request shape from native/types.ts, but never calls the host and never imports
//                ui/. The task operations in core/ may call its planning functions; that
//                direction is allowed as long as no loop forms (see the last rule).
//   sync/        the sync records, change recording and the inbox merge: pure functions over
//                the model, under the same rules as reminders/ (the item shape from
//                native/types.ts only).
//   telemetry/   crash reports and usage events: only its index.ts talks to the host and only
//                crash-client.ts loads the crash-report library; the scrubbing, the event
//                building and the configuration check are pure.
//   native/      one wrapper per host command; store/, ui/ and the boot code above it.
// And across all of them: no import loop, type-only imports included, so any module can be
// loaded and understood on its own.

import { existsSync, readdirSync, readFileSync, statSync } from "node:fs";
import { dirname, join, relative, resolve, sep } from "node:path";
import { fileURLToPath } from "node:url";

const webRoot = resolve(dirname(fileURLToPath(import.meta.url)), "..");
const skippedDirs = new Set(["node_modules", "dist", "public"]);
const sourceExt = /\.(?:ts|tsx|mts|mjs)$/;

function listSources(dir) {
  const files = [];
  for (const name of readdirSync(dir)) {
    if (skippedDirs.has(name) || name.startsWith(".")) continue;
    const path = join(dir, name);
    if (statSync(path).isDirectory()) files.push(...listSources(path));
    else if (sourceExt.test(name) && !name.endsWith(".d.ts") && !name.endsWith(".d.mts")) files.push(path);
  }
  return files;
}

/** Specifiers of every static import, re-export, bare import and dynamic import of a file. */
export function importSpecifiers(text) {
  const withoutComments = text.replace(/\/\*[\s\S]*?\*\//g, "").replace(/^\s*\/\/.*$/gm, "");
  const found = [];
  const patterns = [
    /(?:^|[;\n])\s*(?:import|export)\s+(?:type\s+)?[\s\S]*?\sfrom\s*["']([^"']+)["']/g,
    /(?:^|[;\n])\s*import\s*["']([^"']+)["']/g,
    /\bimport\s*\(\s*["']([^"']+)["']\s*\)/g,
  ];
  for (const re of patterns) {
    for (const m of withoutComments.matchAll(re)) found.push(m[1]);
  }
  return found;
}

function resolveLocal(fromFile, spec, known) {
  const base = resolve(dirname(fromFile), spec);
  const candidates = [base, `${base}.ts`, `${base}.tsx`, `${base}.mts`, `${base}.mjs`, join(base, "index.ts"), join(base, "index.tsx")];
  if (/\.js$/.test(base)) candidates.push(base.replace(/\.js$/, ".ts"), base.replace(/\.js$/, ".tsx"));
  return candidates.find((c) => known.has(c)) ?? null;
}

const within = (path, folder) => path.startsWith(`${folder}/`);
const isHost = (path) => within(path, "native") || path === "framework.ts";

/**
 * Each rule answers a reason when an import breaks it. `from` and `to` are paths relative to
 * the web folder (`to` is null for a package); `spec` is the import as written.
 */
const telemetryRuntime = new Set(["telemetry/index.ts", "telemetry/crash-client.ts"]);

const rules = [
  (from, to, spec) =>
    within(from, "telemetry") && !telemetryRuntime.has(from) && !/\.test\.tsx?$/.test(from) &&
    ((to !== null && (isHost(to) || within(to, "ui"))) || /^(?:react|react-dom|jsdom|@sentry)(?:\/|$)/.test(spec))
      ? "the pure parts of telemetry/ must not talk to the host, the crash-report library, React or the DOM"
      : null,
  (from, to) => (within(from, "core") && to !== null && within(to, "ui") ? "core must not import ui/" : null),
  (from, to) =>
    within(from, "core") && to !== null && isHost(to) ? "core must not talk to the host (native/, framework.ts)" : null,
  (from, _to, spec) =>
    within(from, "core") && /^(?:react|react-dom|jsdom)(?:\/|$)/.test(spec) ? "core must not import React or the DOM" : null,
  ...["reminders", "sync"].flatMap((folder) => [
    (from, to) => (within(from, folder) && to !== null && within(to, "ui") ? `${folder} must not import ui/` : null),
    (from, _to, spec) =>
      within(from, folder) && /^(?:react|react-dom|jsdom)(?:\/|$)/.test(spec) ? `${folder} must not import React or the DOM` : null,
    (from, to) =>
      within(from, folder) && to !== null && isHost(to) && to !== "native/types.ts"
        ? `${folder} may read only the shapes of native/types.ts, never call the host`
        : null,
  ]),
];

function strongComponents(graph) {
  let index = 0;
  const indexOf = new Map();
  const low = new Map();
  const stack = [];
  const onStack = new Set();
  const components = [];
  const visit = (root) => {
    // Iterative Tarjan so a deep import chain cannot overflow the stack.
    const work = [[root, 0]];
    indexOf.set(root, index);
    low.set(root, index);
    index += 1;
    stack.push(root);
    onStack.add(root);
    while (work.length > 0) {
      const frame = work[work.length - 1];
      const [node, i] = frame;
      const edges = [...(graph.get(node) ?? [])];
      if (i < edges.length) {
        frame[1] += 1;
        const next = edges[i];
        if (!indexOf.has(next)) {
          indexOf.set(next, index);
          low.set(next, index);
          index += 1;
          stack.push(next);
          onStack.add(next);
          work.push([next, 0]);
        } else if (onStack.has(next)) {
          low.set(node, Math.min(low.get(node), indexOf.get(next)));
        }
        continue;
      }
      work.pop();
      if (work.length > 0) {
        const parent = work[work.length - 1][0];
        low.set(parent, Math.min(low.get(parent), low.get(node)));
      }
      if (low.get(node) === indexOf.get(node)) {
        const component = [];
        let member;
        do {
          member = stack.pop();
          onStack.delete(member);
          component.push(member);
        } while (member !== node);
        components.push(component);
      }
    }
  };
  for (const node of graph.keys()) if (!indexOf.has(node)) visit(node);
  return components;
}

/** All breaches of the files under `root`, as printable lines. */
export function checkImports(root = webRoot) {
  const rel = (file) => relative(root, file).split(sep).join("/");
  const files = listSources(root);
  const known = new Set(files);
  const graph = new Map();
  const problems = [];
  for (const file of files) {
    const edges = new Set();
    for (const spec of importSpecifiers(readFileSync(file, "utf8"))) {
      // A style sheet or a picture is a leaf: it imports no code, so it can break no layer; it
      // must exist.
      if (spec.startsWith(".") && /\.(?:css|webp|png|svg)$/.test(spec)) {
        if (!existsSync(resolve(dirname(file), spec))) problems.push(`${rel(file)}: cannot resolve "${spec}"`);
        continue;
      }
      const local = spec.startsWith(".") ? resolveLocal(file, spec, known) : null;
      if (spec.startsWith(".") && local === null) {
        problems.push(`${rel(file)}: cannot resolve "${spec}"`);
        continue;
      }
      for (const rule of rules) {
        const reason = rule(rel(file), local === null ? null : rel(local), spec);
        if (reason !== null) problems.push(`${rel(file)} imports "${spec}": ${reason}`);
      }
      if (local !== null) edges.add(local);
    }
    graph.set(file, edges);
  }
  for (const component of strongComponents(graph)) {
    const selfLoop = component.length === 1 && graph.get(component[0])?.has(component[0]);
    if (component.length > 1 || selfLoop) {
      problems.push(`import loop: ${component.map(rel).sort().join(" <-> ")}`);
    }
  }
  return problems;
}

if (process.argv[1] && resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  const root = process.argv[2] ? resolve(process.argv[2]) : webRoot;
  const problems = checkImports(root);
  for (const line of problems) console.error(line);
  if (problems.length > 0) process.exit(1);
  console.log("web import boundaries: ok");
}
