// The self-update end to end: a private copy of the installed test build (version A) finds a
// newer build (B) on a loopback server, downloads it, checks its signature against a key pair
// made for this run, swaps its prefix and restarts into B. B is the test build's second program:
// the same objects linked under the next version, installed in libexec/mirelo-test/ with its
// version in its name. The build's update address and key come from the environment, which only
// builds with the test hooks read.
import { execFile, spawn } from "node:child_process";
import { createHash, generateKeyPairSync, randomBytes, sign } from "node:crypto";
import { copyFileSync, cpSync, existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, statSync, writeFileSync } from "node:fs";
import os from "node:os";
import path from "node:path";
import assert from "node:assert/strict";
import {
  IDENTIFIER, LAUNCH_TIMEOUT_MS, SHUTDOWN_MS, activateMenuItem, attachSession, binary, exited, here, inspectorAddress, sleep,
  waitApplicationGone, withSession,
} from "./harness.mjs";

const SERVER_READY_MS = 5000;
const PACK_MS = 30000;
const UPDATE_MS = 30000;
// A quit in the middle of a download ends the process within this.
const QUIT_MS = 2000;

// A minisign key pair (Ed25519) and the prehashed signature form: the BLAKE2b-512 digest of the
// file is signed, and the trusted comment is signed together with that signature. The trusted
// comment names the release, as `minisign -S -t "mirelo <version> <file>"` writes it.
function minisignKeys() {
  const { publicKey, privateKey } = generateKeyPairSync("ed25519");
  const id = randomBytes(8);
  const raw = Buffer.from(publicKey.export({ format: "jwk" }).x, "base64url");
  return {
    publicKey: Buffer.concat([Buffer.from("Ed"), id, raw]).toString("base64"),
    signFile(file, version) {
      const digest = createHash("blake2b512").update(readFileSync(file)).digest();
      const signature = Buffer.concat([Buffer.from("ED"), id, sign(null, digest, privateKey)]);
      const trusted = `mirelo ${version} ${path.basename(file)}`;
      const global = sign(null, Buffer.concat([signature.subarray(10), Buffer.from(trusted)]), privateKey);
      return `untrusted comment: signature from minisign secret key\n${signature.toString("base64")}\n` +
        `trusted comment: ${trusted}\n${global.toString("base64")}\n`;
    },
  };
}

// The loopback file server of the native update tests; it prints its port first.
async function startServer(folder) {
  const child = spawn("python3", [path.join(here, "..", "update", "serve.py"), folder], { stdio: ["ignore", "pipe", "inherit"] });
  const port = await new Promise((resolve) => {
    let out = "";
    const timer = setTimeout(() => resolve(0), SERVER_READY_MS);
    child.stdout.on("data", (chunk) => {
      out += chunk;
      if (out.includes("\n")) {
        clearTimeout(timer);
        resolve(Number(out.split("\n")[0]));
      }
    });
    child.once("exit", () => resolve(0));
  });
  const stop = async () => {
    child.kill("SIGTERM");
    if (!(await exited(child, SHUTDOWN_MS))) child.kill("SIGKILL");
  };
  if (!(port > 0)) {
    await stop();
    throw new Error("the update server did not start");
  }
  return { url: (name) => `http://127.0.0.1:${port}/${name}`, stop };
}

function run(program, args, ms) {
  return new Promise((resolve, reject) => {
    execFile(program, args, { timeout: ms }, (error, _stdout, stderr) =>
      error ? reject(new Error(`${program} ${args.join(" ")}: ${error.message} ${stderr}`)) : resolve(),
    );
  });
}

const platformName = () => ({ x64: "linux-x86_64", arm64: "linux-aarch64" })[process.arch] ?? `linux-${process.arch}`;

// The inode of the program the process runs now.
const runningInode = (pid) => statSync(`/proc/${pid}/exe`).ino;

// Gone, or a zombie waiting for its parent (the driver) to collect it: either way it holds
// nothing any more.
function processEnded(pid) {
  try {
    return readFileSync(`/proc/${pid}/stat`, "utf8").replace(/^.*\) /s, "").startsWith("Z");
  } catch {
    return true;
  }
}

async function until(test, ms, what) {
  const deadline = Date.now() + ms;
  while (!(await test())) {
    if (Date.now() > deadline) throw new Error(`${what} did not happen within ${ms} ms`);
    await sleep(100);
  }
}

/** Registers the self-update case with the suite. */
export function registerUpdateCases(test) {
  test("self-update: an installed build A downloads B, swaps its prefix, restarts and B runs", async () => {
    const installed = path.dirname(path.dirname(binary));
    const tests = path.join(installed, "libexec", "mirelo-test");
    const next = existsSync(tests) ? readdirSync(tests).find((n) => /^mirelo-\d+\.\d+\.\d+$/.test(n)) : undefined;
    assert.ok(next, `the test build installs its next version in ${tests}`);
    const versionB = next.slice("mirelo-".length);

    const root = mkdtempSync(path.join(os.tmpdir(), "mirelo-e2e-update-"));
    let server;
    try {
      // A: the installed tree as a user's own prefix holds it, without the test program.
      const prefix = path.join(root, "opt", "mirelo");
      cpSync(installed, prefix, { recursive: true, filter: (from) => from !== tests });
      const programA = path.join(prefix, "bin", "mirelo");
      const inodeA = statSync(programA).ino;
      // B: the same tree with the next program, packed and signed as the updater expects.
      const tree = path.join(root, "tree");
      cpSync(prefix, tree, { recursive: true });
      copyFileSync(path.join(tests, next), path.join(tree, "bin", "mirelo"));
      const www = path.join(root, "www");
      mkdirSync(www);
      const packageName = `mirelo-${versionB}-${platformName()}.tar.gz`;
      await run("tar", ["-C", tree, "-I", "gzip -1", "-cf", path.join(www, packageName), ...readdirSync(tree)], PACK_MS);
      const keys = minisignKeys();
      server = await startServer(www);
      writeFileSync(path.join(www, "latest.json"), JSON.stringify({
        version: versionB,
        notes: "End-to-end update",
        platforms: {
          [platformName()]: {
            url: server.url(packageName),
            signature: Buffer.from(keys.signFile(path.join(www, packageName), versionB)).toString("base64"),
          },
        },
      }));

      // What a download of an earlier run left when a signal ended it: A removes it as it starts.
      const staging = path.join(process.env.XDG_CACHE_HOME, IDENTIFIER, "updates");
      mkdirSync(path.join(staging, "update-Killed", "tree", "bin"), { recursive: true });
      writeFileSync(path.join(staging, "update-Killed", "package"), randomBytes(1024));

      const env = {
        LANGUAGE: "en_US",
        MIRELO_TEST_UPDATE_ENDPOINT: server.url("latest.json"),
        MIRELO_TEST_UPDATE_PUBKEY: keys.publicKey,
      };
      await withSession(env, async (session, { capabilities, pid }) => {
        assert.equal(runningInode(pid), inodeA, "the session runs the private copy of A");
        const versionA = capabilities.browserVersion;
        assert.notEqual(versionA, versionB);
        assert.equal(await session.value("update_supported"), true, "a prefix of its own may update itself");

        // Check for Updates on the settings page; the restart offer is put off ("Later"), so
        // the page shows the downloaded update and its own Restart button.
        const versionGroup = (wanted) =>
          session.runAsync(readFileSync(path.join(here, "cases", "version_group.js"), "utf8"), [wanted]);
        const before = await versionGroup("Not checked yet");
        assert.deepEqual(before.button, { text: "Check for Updates", disabled: false });
        assert.equal(before.label, `Mirelo ${versionA}`);
        await session.value("test_script_dialogs", { answer: "cancel" });
        const click = async (selector) => {
          const found = await session.command("POST", "/element", { using: "css selector", value: selector });
          await session.command("POST", `/element/${Object.values(found)[0]}/click`, {});
        };
        await click('[data-group="version"] [data-action="check-update"]');
        const ready = await versionGroup(`${versionB} downloaded. Restart to update`);
        assert.deepEqual(ready.button, { text: "Restart to Update", disabled: false });
        const shots = path.join(here, "..", "..", "build", "e2e", "shots");
        mkdirSync(shots, { recursive: true });
        writeFileSync(path.join(shots, "update-ready-en.png"), Buffer.from(await session.command("GET", "/screenshot"), "base64"));
        const dialogs = await session.value("test_script_dialogs", { answer: "cancel" });
        assert.deepEqual(dialogs.map((d) => d.title), ["Update Available"]);
        assert.ok(dialogs[0].message.startsWith(`Mirelo ${versionB} has been downloaded (you have ${versionA}).`), dialogs[0].message);
        assert.equal(statSync(programA).ino, inodeA, "nothing is installed before the restart is chosen");

        // Restart to Update: the prefix is swapped, then the process replaces itself with the
        // program now installed at the same place.
        await click('[data-group="version"] .setting-end .btn.primary');
        // The new program's environment shows in /proc a moment after its file does.
        await until(() => {
          const now = existsSync(programA) ? statSync(programA).ino : inodeA;
          return now !== inodeA && runningInode(pid) === now && readFileSync(`/proc/${pid}/environ`).length > 0;
        }, UPDATE_MS, "the restart into the installed update").catch(async (error) => {
          // A refused install answers in a dialog of A, which is still running then.
          const seen = await session.value("test_script_dialogs", { answer: "cancel" }).catch(() => "A is gone");
          throw new Error(`${error.message}; dialogs: ${JSON.stringify(seen)}`);
        });

        await attachSession(inspectorAddress(pid), async (b, capabilitiesB) => {
          assert.equal(capabilitiesB.browserVersion, versionB);
          assert.equal(await b.value("plugin:app|version"), versionB);
          const after = await b.runAsync(readFileSync(path.join(here, "cases", "version_group.js"), "utf8"), [null]);
          assert.equal(after.label, `Mirelo ${versionB}`);
          // B has started, so the tree it replaced is gone; nothing else was left beside it.
          assert.deepEqual(readdirSync(path.dirname(prefix)), ["mirelo"]);
          assert.ok(readFileSync(programA).equals(readFileSync(path.join(tests, next))), "the prefix holds B's program");
          assert.deepEqual(readdirSync(path.join(prefix, "bin")).sort(), ["mirelo", "mirelo-agent"]);
          assert.deepEqual(readdirSync(staging), [], "the staging folder is emptied");

          // B finds a newer version whose package trickles in at 2 bytes a second; quitting
          // while it downloads ends the process at once, the staging folder left empty.
          const versionC = versionB.replace(/\d+$/, (patch) => String(Number(patch) + 1));
          const slowName = `mirelo-${versionC}-${platformName()}.tar.gz`;
          writeFileSync(path.join(www, slowName), randomBytes(1 << 20));
          writeFileSync(path.join(www, "latest.json"), JSON.stringify({
            version: versionC,
            notes: "",
            platforms: {
              [platformName()]: {
                url: server.url(`trickle/${slowName}`),
                signature: Buffer.from(keys.signFile(path.join(www, slowName), versionC)).toString("base64"),
              },
            },
          }));
          await activateMenuItem("check-update");
          await b.runAsync(readFileSync(path.join(here, "cases", "version_group.js"), "utf8"), [`Downloading ${versionC} 0%`]);
          assert.equal(readdirSync(staging).length, 2, "the download's folder and its lock");
        }, LAUNCH_TIMEOUT_MS);
        await activateMenuItem("quit");
        await until(() => processEnded(pid), QUIT_MS, "B ending while it downloads");
        assert.equal(await waitApplicationGone(SHUTDOWN_MS), true, "B quits");
        assert.deepEqual(readdirSync(staging), [], "the cancelled download leaves nothing");
      }, { binary: programA });
    } finally {
      if (server) await server.stop();
      rmSync(root, { recursive: true, force: true });
    }
  });
}
