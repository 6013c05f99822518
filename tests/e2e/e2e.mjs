// End-to-end cases against the installed application (a build with the test hooks). Each case
// starts the application with --test-script: the script runs in the page once it has loaded,
// its result comes back on standard output and the application then quits with status 0.
// Usage: node e2e.mjs <installed mirelo binary>   (inside a display and a session bus)
import { spawn } from "node:child_process";
import { fileURLToPath } from "node:url";
import path from "node:path";
import assert from "node:assert/strict";

const binary = process.argv[2];
const here = path.dirname(fileURLToPath(import.meta.url));
const caseScript = (name) => path.join(here, "cases", name);
const CASE_TIMEOUT_MS = 60000;

// The language variables of the harness's own environment never leak into a case.
function environment(extra) {
  const env = { ...process.env };
  for (const key of ["LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG", "MIRELO_ICLOUD_PROBE", "MIRELO_SENTRY_TEST"]) {
    delete env[key];
  }
  return { ...env, ...extra };
}

// Starts the application; `onLine` sees every standard output line as it arrives.
function launch(args, env, onLine = () => {}) {
  return new Promise((resolve) => {
    const child = spawn(binary, args, { env: environment(env), stdio: ["ignore", "pipe", "pipe"] });
    let stdout = "";
    let stderr = "";
    let pending = "";
    const timer = setTimeout(() => child.kill("SIGKILL"), CASE_TIMEOUT_MS);
    child.stdout.on("data", (chunk) => {
      stdout += chunk;
      pending += chunk;
      let cut;
      while ((cut = pending.indexOf("\n")) >= 0) {
        onLine(pending.slice(0, cut));
        pending = pending.slice(cut + 1);
      }
    });
    child.stderr.on("data", (chunk) => (stderr += chunk));
    child.on("close", (code, signal) => {
      clearTimeout(timer);
      resolve({ code, signal, stdout, stderr });
    });
  });
}

function scriptResult(run) {
  const line = run.stdout.split("\n").find((l) => l.startsWith("[test-script] "));
  assert.ok(line, `no script result; exit ${run.code} ${run.signal ?? ""}\n${run.stderr.slice(-2000)}`);
  assert.ok(line.startsWith("[test-script] result "), line);
  return JSON.parse(line.slice("[test-script] result ".length));
}

async function runScript(name, env = {}, onLine) {
  const run = await launch(["--test-script", caseScript(name)], env, onLine);
  const result = scriptResult(run);
  assert.equal(run.code, 0, "the application quits with status 0");
  return result;
}

const cases = [];
const test = (name, fn) => cases.push({ name, fn });

const languageCases = [
  { env: { LANGUAGE: "en_US:en" }, documentLang: "en", uiLang: "en" },
  { env: { LANGUAGE: "zh_CN:zh" }, documentLang: "zh-Hans", uiLang: "zh" },
  { env: { LANG: "en_GB.UTF-8" }, documentLang: "en", uiLang: "en" },
  { env: { LANG: "zh_TW.UTF-8" }, documentLang: "zh-Hans", uiLang: "zh" },
  { env: { LANGUAGE: "fr_FR" }, documentLang: "en", uiLang: "en" },
];
for (const c of languageCases) {
  test(`the page boots in the language of ${JSON.stringify(c.env)}`, async () => {
    const result = await runScript("boot_language.js", c.env);
    assert.deepEqual(result, { documentLang: c.documentLang, uiLang: c.uiLang });
  });
}

test("closing hides the window and a second launch shows it again and exits 0", async () => {
  let second;
  const result = await runScript("close_and_reopen.js", { LANGUAGE: "en" }, (line) => {
    if (line === "[test-print] hidden") second = launch([], { LANGUAGE: "en" });
  });
  assert.ok(second, "the script never reported the hidden window");
  const secondRun = await second;
  assert.equal(secondRun.code, 0, "the second launch exits 0");
  assert.deepEqual(result, { shownAtStart: true, hiddenAfterClose: true, shownAgain: true });
});

test("unknown, ungranted and ill-typed commands are refused with the framework's texts", async () => {
  const result = await runScript("refusals.js", { LANGUAGE: "en" });
  assert.deepEqual(result.unknown, { error: "command no_such_command not found", errorType: "string" });
  assert.deepEqual(result.ungrantedPlugin, { error: "command plugin:dialog|open not found", errorType: "string" });
  assert.deepEqual(result.illTyped, {
    error: "invalid args for command store_write: invalid type for key content: expected a string, found number",
    errorType: "string",
  });
  assert.deepEqual(result.missing, {
    error: "invalid args for command store_save_aside: missing required key tag",
    errorType: "string",
  });
  assert.deepEqual(result.version, { value: "1.1.7" });
  assert.deepEqual(result.updateSupported, { value: true });
});

test("an at-once command is answered while pool commands wait, and both pool commands finish", async () => {
  const result = await runScript("pool_and_at_once.js", { LANGUAGE: "en" });
  assert.deepEqual(result, { lang: "en", pendingWhenAnswered: true, finished: ["other", "slow"] });
});

test("new windows, foreign frames and foreign navigation are refused", async () => {
  const result = await runScript("stays_home.js", { LANGUAGE: "en" });
  assert.equal(result.openedWindow, false);
  assert.equal(result.frameLocation, "about:blank");
  assert.equal(result.location, "mirelo://localhost/index.html");
});

test("MIRELO_ICLOUD_PROBE=1 writes exactly two lines and exits 0 without a window", async () => {
  const run = await launch([], { MIRELO_ICLOUD_PROBE: "1", LANGUAGE: "en" });
  assert.equal(run.code, 0);
  const unavailable = '{"ok":false,"error":"iCloud Drive backups are not available in this build"}';
  assert.equal(run.stderr, `[icloud-probe] status = ${unavailable}\n[icloud-probe] list = ${unavailable}\n`);
});

test("MIRELO_ICLOUD_PROBE=true starts the application normally", async () => {
  const result = await runScript("boot_language.js", { MIRELO_ICLOUD_PROBE: "true", LANGUAGE: "en" });
  assert.equal(result.documentLang, "en");
});

let passed = 0;
let failed = 0;
for (const c of cases) {
  try {
    await c.fn();
    passed += 1;
    console.log(`ok   ${c.name}`);
  } catch (error) {
    failed += 1;
    console.log(`FAIL ${c.name}\n     ${String(error && error.stack ? error.stack : error).split("\n").join("\n     ")}`);
  }
}
console.log(`${passed} passed, ${failed} failed`);
process.exit(failed === 0 ? 0 : 1);
