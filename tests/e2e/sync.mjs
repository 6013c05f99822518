// End-to-end sync cases: two installed instances, each with its own HOME, its own session bus
// and its own fake notification server, sync through one CouchDB-compatible server on
// 127.0.0.1 (tests/sync-server, in memory). The instances reach it through a small TCP relay
// owned by this process: closing the relay is the server going away (connections refused and
// cut) without losing what the server holds, and opening it again brings the server back.
import { spawn } from "node:child_process";
import { chmodSync, mkdirSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import net from "node:net";
import os from "node:os";
import path from "node:path";
import assert from "node:assert/strict";
import { syncGroupLine } from "./ui.mjs";

const IDENTIFIER = "app.mirelo.desktop";
const SERVER_READY_MS = 15000;
const CONVERGE_MS = 45000;

/** Registers the sync cases with the suite; `h` holds the harness's WebDriver helpers. */
export function registerSyncCases(test, h) {
  const groups = new Set();
  process.on("exit", () => {
    for (const pid of groups) {
      try {
        process.kill(-pid, "SIGKILL");
      } catch {
        // already gone
      }
    }
  });

  async function startServer() {
    // The server ends when its standard input closes, so it never outlives this process.
    const child = spawn(process.execPath, [path.join(h.here, "..", "sync-server", "server.js")], {
      stdio: ["pipe", "pipe", "pipe"],
      detached: true,
    });
    groups.add(child.pid);
    child.stderr.on("data", (chunk) => process.stderr.write(chunk));
    const port = await new Promise((resolve, reject) => {
      let out = "";
      const timer = setTimeout(() => reject(new Error("the sync server did not start")), SERVER_READY_MS);
      child.stdout.on("data", (chunk) => {
        out += chunk;
        const line = out.split("\n")[0];
        if (out.includes("\n") && /^\d+$/.test(line.trim())) {
          clearTimeout(timer);
          resolve(Number(line.trim()));
        }
      });
      child.once("exit", () => reject(new Error("the sync server ended at start")));
    });
    return {
      port,
      async stop() {
        child.stdin.end();
        if (await h.exited(child, 2000)) {
          groups.delete(child.pid);
          return;
        }
        try {
          process.kill(-child.pid, "SIGTERM");
        } catch {
          // already gone
        }
        if (!(await h.exited(child, 5000))) process.kill(-child.pid, "SIGKILL");
        groups.delete(child.pid);
      },
    };
  }

  // The relay in front of the server: `down()` refuses and cuts every connection, `up()` opens
  // the same port again.
  async function startRelay(target) {
    const port = await h.freePort();
    const sockets = new Set();
    let server = null;
    const up = () =>
      new Promise((resolve, reject) => {
        server = net.createServer((client) => {
          const upstream = net.connect(target, "127.0.0.1");
          for (const s of [client, upstream]) {
            sockets.add(s);
            s.on("close", () => sockets.delete(s));
            s.on("error", () => {});
          }
          client.pipe(upstream).pipe(client);
          client.on("close", () => upstream.destroy());
          upstream.on("close", () => client.destroy());
        });
        server.once("error", reject);
        server.listen(port, "127.0.0.1", () => resolve());
      });
    const down = () =>
      new Promise((resolve) => {
        if (server === null) return resolve();
        for (const s of sockets) s.destroy();
        server.close(() => resolve());
        server = null;
      });
    await up();
    return { port, up, down, isUp: () => server !== null };
  }

  function makeHome(name, serverPort, extraEnv = {}) {
    const home = mkdtempSync(path.join(os.tmpdir(), `mirelo-sync-${name}-`));
    const env = {
      HOME: home,
      XDG_DATA_HOME: path.join(home, ".local", "share"),
      XDG_CONFIG_HOME: path.join(home, ".config"),
      XDG_CACHE_HOME: path.join(home, ".cache"),
      XDG_RUNTIME_DIR: path.join(home, "runtime"),
      LANGUAGE: "en_US",
      ...extraEnv,
    };
    for (const dir of [env.XDG_DATA_HOME, env.XDG_CACHE_HOME]) mkdirSync(dir, { recursive: true });
    mkdirSync(env.XDG_RUNTIME_DIR, { recursive: true, mode: 0o700 });
    const accountDir = path.join(env.XDG_CONFIG_HOME, IDENTIFIER);
    mkdirSync(accountDir, { recursive: true, mode: 0o700 });
    const account = path.join(accountDir, "sync-account.json");
    const text = JSON.stringify({ server: `http://127.0.0.1:${serverPort}`, database: "mirelo-e2e", user: "e2e", password: "e2e" });
    writeFileSync(account, text, { mode: 0o600 });
    chmodSync(account, 0o600);
    return { home, env };
  }

  // One instance: its own bus with a fake notification server, a driver, a session and the app.
  async function startInstance(name, env) {
    const port = await h.freePort();
    const driver = spawn("dbus-run-session", ["--", path.join(h.here, "instance.sh"), String(port)], {
      env: h.environment(env),
      stdio: ["ignore", "pipe", "pipe"],
      detached: true,
    });
    groups.add(driver.pid);
    const tag = (chunk) => process.stderr.write(String(chunk).replace(/^(?=.)/gm, `[${name}] `));
    driver.stdout.on("data", tag);
    driver.stderr.on("data", tag);
    const base = `http://127.0.0.1:${port}`;
    const stop = async () => {
      try {
        process.kill(-driver.pid, "SIGTERM");
      } catch {
        // already gone
      }
      if (!(await h.exited(driver, 5000))) {
        try {
          process.kill(-driver.pid, "SIGKILL");
        } catch {
          // already gone
        }
      }
      groups.delete(driver.pid);
    };
    try {
      const deadline = Date.now() + 10000;
      for (;;) {
        const ready = await h.request(base, "GET", "/status", undefined, 1000).then((s) => s && s.ready, () => false);
        if (ready) break;
        if (Date.now() > deadline) throw new Error(`${name}: the driver did not become ready`);
        await h.sleep(100);
      }
      const created = await h.request(
        base,
        "POST",
        "/session",
        { capabilities: { alwaysMatch: { "webkitgtk:browserOptions": { binary: h.binary, args: ["--automation"] } } } },
        20000,
      );
      const session = new h.Session(base, created.sessionId);
      await session.command("POST", "/timeouts", { script: 20000 });
      await session.waitForPage();
      return {
        name,
        session,
        async close() {
          await session.command("DELETE", "", undefined, 5000).catch(() => {});
          await stop();
        },
      };
    } catch (error) {
      await stop();
      throw error;
    }
  }

  // Runs `body` in the page with the automation hook ready (`m` is the hook).
  function page(instance, body, args = []) {
    return instance.session.runAsync(
      `const deadline = Date.now() + 15000;
       while (window.__MIRELO_E2E__ === undefined || window.__MIRELO_E2E__.state() === null) {
         if (Date.now() > deadline) throw new Error("the store never loaded");
         await new Promise((r) => setTimeout(r, 50));
       }
       const m = window.__MIRELO_E2E__;
       ${body}`,
      args,
    );
  }

  /**
   * Tasks and occurrences in id order, as they travel: what two converged instances hold alike.
   * The notification ids each device planned for itself, and the flags kept beside them, stay on
   * that device.
   */
  const records = (instance) =>
    page(
      instance,
      `const s = m.state();
       const byId = (a, b) => (a.id < b.id ? -1 : a.id > b.id ? 1 : 0);
       const travelling = ({ waveAlarmIds, isNote, reminderCancelled, ...rest }) => rest;
       return { tasks: [...s.tasks].sort(byId), occurrences: [...s.occurrences].sort(byId).map(travelling) };`,
    );

  async function waitFor(what, check, ms = CONVERGE_MS) {
    const deadline = Date.now() + ms;
    let last;
    for (;;) {
      last = await check();
      if (last.done) return last;
      if (Date.now() > deadline) throw new Error(`${what}: not reached within ${ms} ms; last seen ${JSON.stringify(last.seen).slice(0, 1500)}`);
      await h.sleep(300);
    }
  }

  async function waitSignedIn(instance) {
    await waitFor(`${instance.name} signed in`, async () => {
      const status = await instance.session.value("sync_status");
      return { done: status.started === true && status.signedIn === true, seen: status };
    }, 30000);
  }

  // What differs between the two instances' records, for the failure message.
  function difference(ra, rb) {
    const out = {};
    for (const kind of ["tasks", "occurrences"]) {
      const inB = new Map(rb[kind].map((r) => [r.id, JSON.stringify(r)]));
      const inA = new Map(ra[kind].map((r) => [r.id, JSON.stringify(r)]));
      out[kind] = {
        onlyA: [...inA.keys()].filter((id) => !inB.has(id)).length,
        onlyB: [...inB.keys()].filter((id) => !inA.has(id)).length,
        differ: [...inA].filter(([id, text]) => inB.has(id) && inB.get(id) !== text).slice(0, 2).map(([id, text]) => [text, inB.get(id)]),
      };
    }
    return out;
  }

  async function converge(a, b, ms = CONVERGE_MS) {
    return waitFor("both instances hold the same tasks and occurrences", async () => {
      const [ra, rb] = await Promise.all([records(a), records(b)]);
      return { done: JSON.stringify(ra) === JSON.stringify(rb), seen: difference(ra, rb), ra };
    }, ms);
  }

  const occOf = (r, title) => {
    const task = r.tasks.find((t) => t.title === title && t.deletedAt === null);
    return task === undefined ? undefined : r.occurrences.find((o) => o.taskId === task.id);
  };
  const pendingIdsOf = (instance) => instance.session.value("notif_pending");

  // Starts the server, the relay and both instances (B with `envB` added to its environment);
  // always ends them all.
  async function withTwo(body, envB = {}) {
    const server = await startServer();
    const relay = await startRelay(server.port);
    const homes = [makeHome("a", relay.port), makeHome("b", relay.port, envB)];
    const running = [];
    try {
      for (const [i, name] of ["A", "B"].entries()) running.push(await startInstance(name, homes[i].env));
      const [a, b] = running;
      await waitSignedIn(a);
      await waitSignedIn(b);
      return await body({ a, b, relay });
    } finally {
      for (const instance of running) await instance.close();
      await relay.down();
      await server.stop();
      for (const { home } of homes) rmSync(home, { recursive: true, force: true });
    }
  }

  test("sync: a task typed on A appears on B; completed on B, A's pending reminder goes; offline edits converge", async () => {
    await withTwo(async ({ a, b, relay }) => {
      const title = "Call the dentist";
      assert.equal(await page(a, "return m.add(args[0], 'gentle');", [`${title} in 3 hours`]), true);
      const created = occOf(await records(a), title);
      assert.ok(created, "A holds the new task");
      const reminder = `mrl.${created.id}.`;
      await waitFor("A plans the reminder", async () => {
        const ids = await pendingIdsOf(a);
        return { done: ids.some((id) => id.startsWith(reminder)), seen: ids };
      }, 10000);
      await waitFor("the task reaches B", async () => {
        const r = await records(b);
        return { done: occOf(r, title)?.id === created.id, seen: r.tasks.map((t) => t.title) };
      });

      assert.equal(await page(b, "return m.complete(args[0]);", [created.id]), true);
      await waitFor("A sees the completion and drops its pending reminder", async () => {
        const occ = occOf(await records(a), title);
        const ids = await pendingIdsOf(a);
        return { done: occ.state === "completed" && !ids.some((id) => id.startsWith(reminder)), seen: { state: occ.state, ids } };
      });

      // Both edit while the server is away: A renames a shared task and adds one, B renames the
      // same task later and completes another. The later rename wins; nothing else is lost.
      for (const t of ["Water the plants in 5 hours", "Book the train in 6 hours"]) {
        assert.equal(await page(a, "return m.add(args[0], 'gentle');", [t]), true);
      }
      const shared = await converge(a, b);
      const plants = occOf(shared.ra, "Water the plants");
      const train = occOf(shared.ra, "Book the train");
      await relay.down();
      assert.equal(await page(a, "return m.rename(args[0], 'Water the ferns');", [plants.id]), true);
      assert.equal(await page(a, "return m.add('Pay the rent in 7 hours', 'gentle');"), true);
      await h.sleep(50);
      assert.equal(await page(b, "return m.rename(args[0], 'Water the cacti');", [plants.id]), true);
      assert.equal(await page(b, "return m.complete(args[0]);", [train.id]), true);
      await h.sleep(3000);
      await relay.up();
      const after = await converge(a, b);
      const titles = after.ra.tasks.filter((t) => t.deletedAt === null).map((t) => t.title).sort();
      assert.deepEqual(titles, ["Book the train", "Call the dentist", "Pay the rent", "Water the cacti"]);
      assert.equal(occOf(after.ra, "Book the train").state, "completed");
      assert.equal(occOf(after.ra, "Call the dentist").state, "completed");

      // The sidebar's status line once both are in step (a focus reads the status again).
      const line = await waitFor("A's sidebar reports the sync", async () => {
        const text = await a.session.runAsync(
          `window.dispatchEvent(new Event("focus"));
           await new Promise((r) => setTimeout(r, 300));
           return document.querySelector(".side-sync")?.textContent ?? null;`,
        );
        return { done: typeof text === "string" && text.startsWith("Last synced: Today"), seen: text };
      }, 20000);
      assert.ok(line.done);
      await a.session.command("POST", "/window/rect", { width: 1200, height: 720 });
      await h.sleep(500);
      mkdirSync(h.shotsDir, { recursive: true });
      writeFileSync(path.join(h.shotsDir, "sidebar-en-light-synced.png"), Buffer.from(await a.session.command("GET", "/screenshot"), "base64"));

      // The settings page's sync group says when the last sync was: A in English and light, B in
      // Chinese and dark.
      for (const [instance, lang, scheme, pattern] of [
        [a, "en", "light", "^Last synced: Today "],
        [b, "zh", "dark", "^今天 .+ 已同步$"],
      ]) {
        await instance.session.command("POST", "/window/rect", { width: 1000, height: 760 });
        await instance.session.runCase("settings_open.js");
        const synced = await syncGroupLine(instance.session, pattern, 20000);
        assert.equal(synced.className, "line status-ok");
        const png = await instance.session.command("GET", "/screenshot");
        writeFileSync(path.join(h.shotsDir, `settings-${lang}-${scheme}-sync-synced.png`), Buffer.from(png, "base64"));
      }
    }, { LANGUAGE: "zh_CN", GTK_THEME: "Adwaita:dark" });
  });

  test("sync soak: 500 random operations over both instances while the server comes and goes", async () => {
    await withTwo(async ({ a, b, relay }) => {
      // A seeded generator, so that a failure can be replayed.
      let seed = 0x5eed21;
      const random = () => ((seed = (seed * 1103515245 + 12345) >>> 0) / 2 ** 32);
      const started = Date.now();
      const total = 500;
      const batch = 25;
      const completed = new Set();
      const counts = { add: 0, complete: 0, snooze: 0, rename: 0, remove: 0, refused: 0, outages: 0 };
      // Both instances work at once, a batch each per round.
      const runBatch = (instance, round) => {
        // The same operation mix in the page, driven by numbers drawn here.
        const draws = Array.from({ length: batch * 2 }, random);
        return page(
          instance,
          `const [draws, tag] = args;
           const out = { add: 0, complete: 0, snooze: 0, rename: 0, remove: 0, refused: 0, completed: [] };
           const open = () => m.state().occurrences.filter((o) => o.state === "scheduled" || o.state === "snoozed");
           for (let i = 0; i < draws.length; i += 2) {
             const [kind, pick] = [draws[i], draws[i + 1]];
             const live = open();
             const target = live.length === 0 ? null : live[Math.floor(pick * live.length)];
             let ok;
             if (kind < 0.4 || target === null) {
               const repeat = pick < 0.1 ? " every day" : "";
               ok = await m.add("Soak " + tag + "-" + i + " in " + (1 + Math.floor(pick * 20)) + " hours" + repeat, "gentle");
               if (ok) out.add += 1;
             } else if (kind < 0.6) {
               ok = await m.complete(target.id);
               if (ok) { out.complete += 1; out.completed.push(target.id); }
             } else if (kind < 0.7) {
               ok = await m.snooze(target.id, 15);
               if (ok) out.snooze += 1;
             } else if (kind < 0.85) {
               ok = await m.rename(target.id, "Renamed " + tag + "-" + i);
               if (ok) out.rename += 1;
             } else {
               ok = await m.remove(target.id);
               if (ok) out.remove += 1;
             }
             if (!ok) out.refused += 1;
           }
           return out;`,
          [draws, `${instance.name}${round}`],
        );
      };
      const toggle = async () => {
        if (relay.isUp()) {
          await relay.down();
          counts.outages += 1;
        } else {
          await relay.up();
        }
      };
      for (let done = 0, round = 0; done < total; done += 2 * batch, round += 1) {
        // The server goes away or comes back at a random moment while both are working.
        const switched = random() < 0.6 ? h.sleep(random() * 2000).then(toggle) : Promise.resolve();
        for (const result of await Promise.all([runBatch(a, round), runBatch(b, round)])) {
          for (const key of ["add", "complete", "snooze", "rename", "remove", "refused"]) counts[key] += result[key];
          for (const id of result.completed) completed.add(id);
        }
        await switched;
      }
      if (!relay.isUp()) await relay.up();
      console.log(`     soak: operations done in ${((Date.now() - started) / 1000).toFixed(1)} s`);
      // Each side keeps working once the server is back, which hands the engine its changes.
      for (const instance of [a, b]) {
        assert.equal(await page(instance, "return m.add(args[0], 'gentle');", [`Soak done ${instance.name} in 2 hours`]), true);
      }
      const r = (await converge(a, b)).ra;
      // A completion may be followed by a deletion, never by the occurrence opening again.
      const reopened = [...completed].filter((id) => {
        const occ = r.occurrences.find((o) => o.id === id);
        return occ !== undefined && (occ.state === "scheduled" || occ.state === "snoozed");
      });
      assert.deepEqual(reopened, [], "completions lost");
      const live = r.tasks.filter((t) => t.deletedAt === null).length;
      console.log(
        `     soak: ${total} operations (${counts.add} added, ${counts.complete} completed, ${counts.snooze} snoozed, ` +
          `${counts.rename} renamed, ${counts.remove} deleted, ${counts.refused} refused), ${counts.outages} outages; ` +
          `converged on ${r.tasks.length} tasks (${live} live) and ${r.occurrences.length} occurrences ` +
          `in ${((Date.now() - started) / 1000).toFixed(1)} s`,
      );
    });
  });
}
