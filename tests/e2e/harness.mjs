// The harness the end-to-end suite and the UI benchmark share: starts WebKitWebDriver with the
// environment the application should see, opens a session that launches the application with
// --automation, and talks to the page with plain WebDriver HTTP. Every process it starts ends
// with the node process. The installed binary is the first argument of the node command.
import { execFile, spawn } from "node:child_process";
import { readFileSync } from "node:fs";
import net from "node:net";
import path from "node:path";
import { fileURLToPath } from "node:url";
import assert from "node:assert/strict";

export const binary = process.argv[2];
export const here = path.dirname(fileURLToPath(import.meta.url));
export const IDENTIFIER = "app.mirelo.desktop";
export const APP_ORIGIN_PAGE = "mirelo://localhost/index.html";

// Every wait is bounded. The whole-suite bound leaves room for a machine shared with other
// builds (a loaded CI runner), where a window takes several times longer to come up.
export const SUITE_TIMEOUT_MS = 900000;
export const LAUNCH_TIMEOUT_MS = 20000;
const DRIVER_READY_MS = 10000;
const SESSION_TIMEOUT_MS = 20000;
export const PAGE_READY_MS = 15000;
const SCRIPT_TIMEOUT_MS = 20000;
const REQUEST_MARGIN_MS = 5000;
export const SHUTDOWN_MS = 5000;

export const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// The language variables of the harness's own environment never leak into a case.
export function environment(extra) {
  const env = { ...process.env };
  for (const key of ["LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG", "MIRELO_ICLOUD_PROBE", "MIRELO_SENTRY_TEST"]) {
    delete env[key];
  }
  return { ...env, ...extra };
}

// --- Processes this run started, so every exit path can end them ----------------------------
const drivers = new Set();
const appPids = new Set();

function killEverything() {
  for (const driver of drivers) {
    try {
      driver.kill("SIGKILL");
    } catch {
      // already gone
    }
  }
  for (const pid of appPids) {
    try {
      process.kill(pid, "SIGKILL");
    } catch {
      // already gone
    }
  }
}
process.on("exit", killEverything);
for (const signal of ["SIGINT", "SIGTERM", "SIGHUP"]) {
  process.on(signal, () => {
    console.log(`interrupted by ${signal}`);
    process.exit(1);
  });
}

// Waits for a child to end; answers false when it is still running after `ms`.
export function exited(child, ms) {
  if (child.exitCode !== null || child.signalCode !== null) return Promise.resolve(true);
  return new Promise((resolve) => {
    const timer = setTimeout(() => resolve(false), ms);
    child.once("exit", () => {
      clearTimeout(timer);
      resolve(true);
    });
  });
}

// Starts the application directly, not through the driver.
export function launch(args, env) {
  return new Promise((resolve) => {
    const child = spawn(binary, args, { env: environment(env), stdio: ["ignore", "pipe", "pipe"] });
    let stdout = "";
    let stderr = "";
    const timer = setTimeout(() => child.kill("SIGKILL"), LAUNCH_TIMEOUT_MS);
    child.stdout.on("data", (chunk) => (stdout += chunk));
    child.stderr.on("data", (chunk) => (stderr += chunk));
    child.on("close", (code, signal) => {
      clearTimeout(timer);
      resolve({ code, signal, stdout, stderr });
    });
  });
}

// --- The application's bus name: who runs, and when it is gone -------------------------------
export function busCall(method, ...args) {
  return new Promise((resolve, reject) => {
    execFile(
      "gdbus",
      ["call", "--session", "--dest", "org.freedesktop.DBus", "--object-path", "/org/freedesktop/DBus",
        "--method", `org.freedesktop.DBus.${method}`, ...args],
      { timeout: SHUTDOWN_MS },
      (error, stdout) => (error ? reject(error) : resolve(stdout.trim())),
    );
  });
}

// Clicks a custom menu item the way the menu bar does: the application's "menu" action with the
// item's id, through the actions the application exports on the session bus.
export function activateMenuItem(id) {
  return new Promise((resolve, reject) => {
    execFile(
      "gdbus",
      ["call", "--session", "--dest", IDENTIFIER, "--object-path", `/${IDENTIFIER.replaceAll(".", "/")}`,
        "--method", "org.gtk.Actions.Activate", "menu", `[<'${id}'>]`, "{}"],
      { timeout: SHUTDOWN_MS },
      (error, stdout) => (error ? reject(error) : resolve(stdout.trim())),
    );
  });
}

export async function applicationPid() {
  const answer = await busCall("GetConnectionUnixProcessID", IDENTIFIER);
  const match = /^\(uint32 (\d+),\)$/.exec(answer);
  assert.ok(match, `unexpected bus answer: ${answer}`);
  return Number(match[1]);
}

async function applicationRunning() {
  return (await busCall("NameHasOwner", IDENTIFIER)) === "(true,)";
}

export async function waitApplicationGone(ms) {
  const deadline = Date.now() + ms;
  while (Date.now() < deadline) {
    if (!(await applicationRunning())) return true;
    await sleep(100);
  }
  return false;
}

// --- WebKitWebDriver and its HTTP protocol ----------------------------------------------------
export function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.once("error", reject);
    server.listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

class WebDriverError extends Error {}

export async function request(base, method, route, body, ms) {
  let response;
  let text;
  try {
    response = await fetch(`${base}${route}`, {
      method,
      headers: body === undefined ? {} : { "Content-Type": "application/json; charset=utf-8" },
      body: body === undefined ? undefined : JSON.stringify(body),
      signal: AbortSignal.timeout(ms),
    });
    text = await response.text();
  } catch (error) {
    const why = error && error.name === "TimeoutError" ? `no answer within ${ms} ms` : String(error);
    throw new WebDriverError(`${method} ${route}: ${why}`);
  }
  let parsed;
  try {
    parsed = JSON.parse(text);
  } catch {
    throw new WebDriverError(`${method} ${route}: HTTP ${response.status}, not JSON: ${text.slice(0, 500)}`);
  }
  if (!response.ok) {
    const v = parsed.value ?? {};
    throw new WebDriverError(`${method} ${route}: ${v.error ?? response.status}: ${v.message ?? text.slice(0, 500)}`);
  }
  return parsed.value;
}

async function startDriver(env, args = []) {
  const port = await freePort();
  const driver = spawn("WebKitWebDriver", [`--port=${port}`, ...args], {
    env: environment(env),
    stdio: ["ignore", "pipe", "pipe"],
  });
  drivers.add(driver);
  // The driver's output and the application's (which the driver passes through) go to the log.
  driver.stdout.on("data", (chunk) => process.stderr.write(chunk));
  driver.stderr.on("data", (chunk) => process.stderr.write(chunk));
  const base = `http://127.0.0.1:${port}`;
  const deadline = Date.now() + DRIVER_READY_MS;
  while (Date.now() < deadline) {
    if (driver.exitCode !== null || driver.signalCode !== null) break;
    try {
      const status = await request(base, "GET", "/status", undefined, 1000);
      if (status && status.ready) return { driver, base };
    } catch {
      // not listening yet
    }
    await sleep(100);
  }
  await stopDriver(driver);
  throw new Error(`WebKitWebDriver did not become ready on port ${port}`);
}

async function stopDriver(driver) {
  driver.kill("SIGTERM");
  if (!(await exited(driver, SHUTDOWN_MS))) {
    driver.kill("SIGKILL");
    await exited(driver, SHUTDOWN_MS);
  }
  drivers.delete(driver);
}

// A session with the application: the page's own scripts run through execute/sync and /async.
export class Session {
  constructor(base, id) {
    this.base = base;
    this.id = id;
  }

  command(method, route, body, ms = SCRIPT_TIMEOUT_MS + REQUEST_MARGIN_MS) {
    return request(this.base, method, `/session/${this.id}${route}`, body, ms);
  }

  run(script, args = []) {
    return this.command("POST", "/execute/sync", { script, args });
  }

  // Runs `body` as the body of an async function in the page and answers what it returns; a
  // throw in the page fails the case with the page's own message.
  async runAsync(body, args = []) {
    const script = `const done = arguments[arguments.length - 1];
      (async (...args) => { ${body}\n })(...Array.prototype.slice.call(arguments, 0, -1)).then(
        (value) => done({ ok: true, value }),
        (error) => done({ ok: false, error: String(error) + " " + String(error && error.stack) }));`;
    const outcome = await this.command("POST", "/execute/async", { script, args });
    if (!outcome || outcome.ok !== true) throw new Error(`the page script failed: ${outcome && outcome.error}`);
    return outcome.value;
  }

  runCase(name) {
    return this.runAsync(readFileSync(path.join(here, "cases", name), "utf8"));
  }

  // A command through the page's own bridge: its value, or its error text and that text's type.
  invoke(cmd, args = {}) {
    return this.runAsync(
      `const [cmd, cmdArgs] = args;
       try {
         return { value: await window.__MIRELO__.invoke(cmd, cmdArgs) };
       } catch (e) {
         return { error: e, errorType: typeof e };
       }`,
      [cmd, args],
    );
  }

  async value(cmd, args) {
    const outcome = await this.invoke(cmd, args);
    assert.ok(!("error" in outcome), `${cmd} failed: ${outcome.error}`);
    return outcome.value;
  }

  async waitForPage() {
    const deadline = Date.now() + PAGE_READY_MS;
    let last;
    while (Date.now() < deadline) {
      try {
        last = await this.run(
          'return document.readyState === "complete" && typeof window.__MIRELO__ === "object" ? location.href : null;',
        );
        if (last) return last;
      } catch (error) {
        last = error.message;
      }
      await sleep(100);
    }
    throw new Error(`the page never became ready (last: ${last})`);
  }

  async waitVisible(wanted, ms = 10000) {
    const deadline = Date.now() + ms;
    for (;;) {
      const visible = await this.value("test_main_visible");
      if (visible === wanted || Date.now() > deadline) return visible;
      await sleep(100);
    }
  }
}

// For a session that could not be had: whether the application got as far as its bus name, and
// what of it and of WebKit was running, so a rare failure leaves more than a timeout behind.
async function describeProcesses(why) {
  const named = await applicationRunning().catch((error) => `unknown (${error.message})`);
  const listing = await new Promise((resolve) =>
    execFile("ps", ["-eo", "pid,ppid,stat,etime,args"], (error, stdout) => resolve(error ? String(error) : stdout)),
  );
  const ours = listing
    .split("\n")
    .filter((line) => /mirelo|WebKit/.test(line))
    .join("\n");
  process.stderr.write(`${why}\napplication owns its bus name: ${named}\nprocesses:\n${ours || "(none)"}\n`);
}

// Once no session could be had, the remaining session cases fail at once instead of each
// waiting out the same timeout.
let sessionFailure;

// Starts the driver with `env`, opens a session (which launches the application: the installed
// one, or `options.binary`), waits for the page, runs `body`, and always ends the session, the
// driver and the application.
export async function withSession(env, body, options = {}) {
  if (sessionFailure) throw new Error(`no session: an earlier attempt failed: ${sessionFailure}`);
  if (await applicationRunning()) throw new Error("an instance of the application is still running");
  const { driver, base } = await startDriver(env);
  let pid;
  try {
    const created = await request(
      base,
      "POST",
      "/session",
      {
        capabilities: {
          alwaysMatch: { "webkitgtk:browserOptions": { binary: options.binary ?? binary, args: ["--automation"] } },
        },
      },
      SESSION_TIMEOUT_MS,
    ).catch(async (error) => {
      sessionFailure = error.message;
      await describeProcesses(`the session request failed (${error.message})`);
      throw error;
    });
    const session = new Session(base, created.sessionId);
    try {
      pid = await applicationPid();
      appPids.add(pid);
      await session.command("POST", "/timeouts", { script: SCRIPT_TIMEOUT_MS });
      assert.equal(await session.waitForPage(), APP_ORIGIN_PAGE);
      return await body(session, { capabilities: created.capabilities, pid });
    } finally {
      await session.command("DELETE", "", undefined, SHUTDOWN_MS).catch(() => {});
    }
  } finally {
    await stopDriver(driver);
    if (!(await waitApplicationGone(SHUTDOWN_MS))) {
      pid ??= await applicationPid().catch(() => undefined);
      if (pid !== undefined) process.kill(pid, "SIGKILL");
      if (!(await waitApplicationGone(SHUTDOWN_MS))) throw new Error("the application would not end");
    }
    if (pid !== undefined) appPids.delete(pid);
  }
}


// The address of the remote inspector the driver gave the application it launched (the process's
// WEBKIT_INSPECTOR_SERVER). A process that replaced itself with execv keeps its environment, so
// the program it became listens there again.
export function inspectorAddress(pid) {
  const entry = readFileSync(`/proc/${pid}/environ`, "utf8")
    .split("\0")
    .find((e) => e.startsWith("WEBKIT_INSPECTOR_SERVER="));
  assert.ok(entry, `process ${pid} was not launched by the driver (its environment has no inspector address)`);
  return entry.slice("WEBKIT_INSPECTOR_SERVER=".length);
}

// Attaches a new driver to an application already running with its inspector at `target`
// (host:port), retrying until `ms` has passed while it is still starting; waits for the page,
// runs `body(session, capabilities)`, and ends the session and the driver (not the application).
export async function attachSession(target, body, ms = LAUNCH_TIMEOUT_MS) {
  const deadline = Date.now() + ms;
  for (;;) {
    const { driver, base } = await startDriver({}, [`--target=${target}`]);
    let created;
    try {
      created = await request(base, "POST", "/session", { capabilities: {} }, SESSION_TIMEOUT_MS);
    } catch (error) {
      await stopDriver(driver);
      if (Date.now() > deadline) throw new Error(`no session with the application at ${target}: ${error.message}`);
      await sleep(250);
      continue;
    }
    const session = new Session(base, created.sessionId);
    try {
      await session.command("POST", "/timeouts", { script: SCRIPT_TIMEOUT_MS });
      assert.equal(await session.waitForPage(), APP_ORIGIN_PAGE);
      return await body(session, created.capabilities);
    } finally {
      await session.command("DELETE", "", undefined, SHUTDOWN_MS).catch(() => {});
      await stopDriver(driver);
    }
  }
}
