// End-to-end cases against the installed application (a build with the test hooks), driven through
// WebKitGTK's WebDriver with the shared harness (harness.mjs): each case opens a session that
// launches the application with --automation and talks to the page with plain WebDriver HTTP.
// Usage: node e2e.mjs <installed mirelo binary>   (inside a display and a session bus)
import { execFile, spawn } from "node:child_process";
import { chmodSync, copyFileSync, existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, realpathSync, rmSync, statSync, writeFileSync } from "node:fs";
import os from "node:os";
import path from "node:path";
import assert from "node:assert/strict";
import {
  APP_ORIGIN_PAGE, IDENTIFIER, LAUNCH_TIMEOUT_MS, PAGE_READY_MS, SHUTDOWN_MS, SUITE_TIMEOUT_MS, Session, activateMenuItem,
  applicationPid, binary, busCall, environment, exited, freePort, here, launch, request, sleep, waitApplicationGone, withSession,
} from "./harness.mjs";
import { composerCases } from "./composer-cases.mjs";
import { keys as uiKeys, pressKeys, syncGroupLine, typeInto } from "./ui.mjs";
import { registerSidebarCases } from "./sidebar.mjs";
import { registerSyncCases } from "./sync.mjs";
import { registerUpdateCases } from "./update.mjs";

// --- The cases --------------------------------------------------------------------------------
const cases = [];
const test = (name, fn) => cases.push({ name, fn });

test("a session reaches the application, which names itself to the driver", async () => {
  await withSession({ LANGUAGE: "en" }, async (session, { capabilities }) => {
    assert.equal(capabilities.browserName, "Mirelo");
    assert.equal(capabilities.browserVersion, "1.1.7");
    // The same session also checks the engine's collation of list names (Chinese by pinyin).
    const collation = await session.runCase("collation.js");
    assert.deepEqual(collation.sorted, ["阿姨", "北京", "张三", "中文", "Apple", "banana"], `collation locale ${collation.locale}`);
  });
});

const languageCases = [
  { env: { LANGUAGE: "en_US" }, documentLang: "en", uiLang: "en" },
  { env: { LANG: "zh_CN.UTF-8" }, documentLang: "zh-Hans", uiLang: "zh" },
  { env: { LANGUAGE: "en_US:en" }, documentLang: "en", uiLang: "en" },
  { env: { LANGUAGE: "zh_CN:zh" }, documentLang: "zh-Hans", uiLang: "zh" },
  { env: { LANG: "en_GB.UTF-8" }, documentLang: "en", uiLang: "en" },
  { env: { LANG: "zh_TW.UTF-8" }, documentLang: "zh-Hans", uiLang: "zh" },
  { env: { LANGUAGE: "fr_FR" }, documentLang: "en", uiLang: "en" },
];
for (const c of languageCases) {
  test(`the page boots in the language of ${JSON.stringify(c.env)}`, async () => {
    const result = await withSession(c.env, (session) => session.runCase("boot_language.js"));
    assert.deepEqual(result, { documentLang: c.documentLang, uiLang: c.uiLang });
  });
}

test("closing hides the window and a second launch shows it again and exits 0", async () => {
  await withSession({ LANGUAGE: "en" }, async (session, { pid }) => {
    assert.equal(await session.waitVisible(true), true, "the window is shown at start");
    await session.value("test_request_close");
    assert.equal(await session.waitVisible(false), false, "closing hides the window");
    const second = await launch([], { LANGUAGE: "en" });
    assert.equal(second.code, 0, `the second launch exits 0 (signal ${second.signal})\n${second.stderr.slice(-2000)}`);
    assert.equal(await session.waitVisible(true), true, "the second launch shows the window again");
    assert.equal(await applicationPid(), pid, "the first instance kept running");
  });
});

test("menu items reach the page as menu events, tray lines send none, and quit ends the application", async () => {
  await withSession({ LANGUAGE: "en" }, async (session) => {
    await session.runCase("menu_listen.js");
    await session.value("test_request_close");
    assert.equal(await session.waitVisible(false), false, "closing hides the window");
    for (const id of ["tray-item-0", "new", "bogus", "check-update", "check-update"]) await activateMenuItem(id);
    assert.deepEqual(await session.runCase("menu_seen.js"), ["new", "check-update", "check-update"]);
    assert.equal(await session.waitVisible(true), true, "a menu item brings the hidden window forward");
    await activateMenuItem("quit");
    assert.equal(await waitApplicationGone(SHUTDOWN_MS), true, "quit ends the application");
    // WebKit's own data and cache went to the identifier's folders, private, not to folders
    // named after the executable.
    const { XDG_DATA_HOME: data, XDG_CACHE_HOME: cache } = process.env;
    for (const folder of [path.join(data, IDENTIFIER, "webkit"), path.join(cache, IDENTIFIER)]) {
      assert.equal(statSync(folder).mode & 0o777, 0o700, folder);
    }
    for (const stray of [path.join(data, "mirelo"), path.join(cache, "mirelo")]) assert.equal(existsSync(stray), false, stray);
  });
});

test("unknown, ungranted and ill-typed commands are refused with the framework's texts", async () => {
  const result = await withSession({ LANGUAGE: "en" }, (session) => session.runCase("refusals.js"));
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
  // This build has no update address or key, so updates report themselves as unavailable.
  assert.deepEqual(result.updateSupported, { value: false });
});

test("an at-once command is answered while pool commands wait, and both pool commands finish", async () => {
  const result = await withSession({ LANGUAGE: "en" }, (session) => session.runCase("pool_and_at_once.js"));
  assert.deepEqual(result, { lang: "en", pendingWhenAnswered: true, finished: ["other", "slow"] });
});

// Replies from pool threads used to release the page's script context off the main thread now
// and then, which crashed the application inside the script engine under such floods.
test("floods of concurrent pool commands are all answered and the application stays up", async () => {
  const rounds = 4;
  await withSession({ LANGUAGE: "en" }, async (session, { pid }) => {
    for (let round = 1; round <= rounds; round += 1) {
      const result = await session.runCase("pool_flood.js");
      assert.deepEqual(result, { lists: 5000, failures: [] }, `round ${round}`);
    }
    assert.equal(await session.value("ui_lang"), "en", "the application still answers");
    assert.deepEqual(await session.value("notif_pending"), []);
    assert.equal(await applicationPid(), pid, "the same instance is still running");
  });
});

test("new windows, foreign frames and foreign navigation are refused", async () => {
  await withSession({ LANGUAGE: "en" }, async (session) => {
    const result = await session.runCase("stays_home.js");
    assert.equal(result.openedWindow, false);
    assert.equal(result.frameLocation, "about:blank");
    assert.equal(result.location, APP_ORIGIN_PAGE);
    assert.equal(await session.command("GET", "/url"), APP_ORIGIN_PAGE);
    assert.equal((await session.command("GET", "/window/handles")).length, 1, "no second window");
  });
});

test("MIRELO_ICLOUD_PROBE=1 writes exactly two lines and exits 0 without a window", async () => {
  // The harness's home holds no cloud-drive folder and no account file.
  const run = await launch([], { MIRELO_ICLOUD_PROBE: "1", LANGUAGE: "en" });
  assert.equal(run.code, 0);
  const lines = run.stderr.split("\n");
  assert.equal(lines.length, 3, `two lines and nothing else: ${JSON.stringify(run.stderr)}`);
  assert.equal(lines[2], "");
  const status = "[icloud-probe] status = ";
  const list = "[icloud-probe] list = ";
  assert.ok(lines[0].startsWith(status), lines[0]);
  assert.ok(lines[1].startsWith(list), lines[1]);
  const noFolder =
    "There’s no Mirelo folder in the cloud drive folder on this computer. Make sure the cloud drive folder is set up " +
    "and syncs with the same account as your phone, then back up on your phone at least once and try again.";
  assert.deepEqual(JSON.parse(lines[0].slice(status.length)), { ok: false, branch: "none", signedIn: false, error: noFolder });
  const listing = JSON.parse(lines[1].slice(list.length));
  assert.equal(typeof listing.freeBytes, "number");
  assert.deepEqual({ ...listing, freeBytes: 0 }, { ok: false, branch: "none", error: noFolder, freeBytes: 0 });
});

test("MIRELO_ICLOUD_PROBE=true starts the application normally", async () => {
  const result = await withSession({ MIRELO_ICLOUD_PROBE: "true", LANGUAGE: "en" }, (session) =>
    session.runCase("boot_language.js"),
  );
  assert.equal(result.documentLang, "en");
});

// A desktop portal stand-in (python3-dbusmock) on the session bus, answering the appearance
// setting and announcing its changes as the real portal does.
const PORTAL = ["org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop", "org.freedesktop.portal.Settings"];
function gdbus(args) {
  return new Promise((resolve, reject) => {
    execFile("gdbus", ["call", "--session", ...args], { timeout: SHUTDOWN_MS }, (error, stdout) =>
      error ? reject(error) : resolve(stdout.trim()),
    );
  });
}
async function startPortal() {
  const child = spawn("/usr/bin/python3", ["-m", "dbusmock", ...PORTAL], { stdio: "ignore" });
  const deadline = Date.now() + LAUNCH_TIMEOUT_MS;
  while ((await busCall("NameHasOwner", PORTAL[0])) !== "(true,)") {
    if (Date.now() > deadline) throw new Error("the portal stand-in never came up");
    await sleep(100);
  }
  const mock = ["--dest", PORTAL[0], "--object-path", PORTAL[1]];
  const setScheme = async (value) => {
    const code = `ret = dbus.types.Variant(dbus.UInt32(${value}), variant_level=1)`;
    await gdbus([...mock, "--method", "org.freedesktop.DBus.Mock.AddMethod", PORTAL[2], "ReadOne", "ss", "v", code]);
  };
  return {
    setScheme,
    async change(value) {
      await setScheme(value);
      await gdbus([...mock, "--method", "org.freedesktop.DBus.Mock.EmitSignal", PORTAL[2], "SettingChanged", "ssv",
        `[<'org.freedesktop.appearance'>, <'color-scheme'>, <<uint32 ${value}>>]`]);
    },
    async stop() {
      child.kill("SIGTERM");
      await exited(child, SHUTDOWN_MS);
    },
  };
}

test("the colour scheme follows the desktop portal's setting while running", async () => {
  const portal = await startPortal();
  try {
    await portal.setScheme(2);
    await withSession({ LANGUAGE: "en" }, async (session) => {
      const want = async (scheme) => {
        await session.run(`window.__wantScheme = ${JSON.stringify(scheme)};`);
        return session.runCase("scheme_is.js");
      };
      assert.equal(await want("light"), "light", "the portal's light at start");
      await portal.change(1);
      assert.equal(await want("dark"), "dark", "dark once the desktop turns dark");
      await portal.change(2);
      assert.equal(await want("light"), "light", "light again");
    });
  } finally {
    await portal.stop();
  }
});

// A private desktop whose handlers of the given schemes record each address they are given.
function recordingDesktop(schemes) {
  const root = mkdtempSync(path.join(os.tmpdir(), "mirelo-e2e-open-"));
  const record = path.join(root, "record");
  const apps = path.join(root, "data", "applications");
  mkdirSync(apps, { recursive: true });
  mkdirSync(path.join(root, "config"));
  const recorder = path.join(root, "record.sh");
  writeFileSync(recorder, `#!/bin/sh\nprintf '%s\\n' "$1" >> '${record}'\n`);
  chmodSync(recorder, 0o755);
  let defaults = "[Default Applications]\n";
  for (const scheme of schemes) {
    const name = `mirelo-e2e-${scheme}.desktop`;
    writeFileSync(path.join(apps, name),
      `[Desktop Entry]\nType=Application\nName=Recorder\nExec=${recorder} %u\nMimeType=x-scheme-handler/${scheme};\n`);
    defaults += `x-scheme-handler/${scheme}=${name}\n`;
  }
  writeFileSync(path.join(root, "config", "mimeapps.list"), defaults);
  return {
    env: { XDG_DATA_DIRS: `${path.join(root, "data")}:/usr/local/share:/usr/share`, XDG_CONFIG_HOME: path.join(root, "config"), XDG_CURRENT_DESKTOP: "" },
    async recorded(minLines, ms) {
      const deadline = Date.now() + ms;
      const lines = () => (existsSync(record) ? readFileSync(record, "utf8").split("\n").filter(Boolean) : []);
      while (lines().length < minLines && Date.now() < deadline) await sleep(100);
      await sleep(500); // room for an opening that should not happen
      return lines();
    },
    remove: () => rmSync(root, { recursive: true, force: true }),
  };
}

const mapsCases = [
  { schemes: ["maps", "https"], opened: "maps:q=West%20Lake%20%26%20Co%20%231" },
  { schemes: ["https"], opened: "https://nominatim.openstreetmap.org/ui/search.html?q=West%20Lake%20%26%20Co%20%231" },
];
for (const c of mapsCases) {
  test(`a place opens through the ${c.schemes[0]} handler, once, as one encoded q value`, async () => {
    const desktop = recordingDesktop(c.schemes);
    try {
      await withSession({ LANGUAGE: "en", ...desktop.env }, async (session) => {
        assert.equal(await session.runCase("open_maps.js"), null);
        assert.deepEqual(await desktop.recorded(1, 10000), [c.opened]);
      });
    } finally {
      desktop.remove();
    }
  });
}

// Screenshots of the main window for a look at spacing, type and colour: both schemes, both
// languages, the three-pane width and the drawer width. Saved on every run.
const shotsDir = path.join(here, "..", "..", "build", "e2e", "shots");

composerCases({ test, withSession, shotsDir });
// Account files the application refuses, and what the sync group says of each.
const accountFile = path.join(process.env.XDG_CONFIG_HOME, IDENTIFIER, "sync-account.json");
const refusedAccounts = {
  zh: {
    account: { server: "https://db.example.org", database: "mirelo", user: "u", password: "p" },
    mode: 0o644,
    text: "同步已暂停：别人也能读写 sync-account.json（权限须为 0600）",
  },
  en: {
    account: { server: "http://db.example.org:5984", database: "mirelo", user: "u", password: "p" },
    mode: 0o600,
    text: "Sync paused: plain http in sync-account.json reaches only this computer; use https",
  },
};
const shotSizes = [
  { name: "wide", width: 1000, height: 700, layout: "three" },
  { name: "narrow", width: 760, height: 600, layout: "drawer" },
];
for (const lang of ["zh", "en"]) {
  for (const scheme of ["light", "dark"]) {
    test(`screenshots: ${lang}, ${scheme}`, async () => {
      // The GTK theme's dark variant is what the engine reports as the dark colour scheme.
      const env = { LANGUAGE: lang === "zh" ? "zh_CN" : "en_US", GTK_THEME: scheme === "dark" ? "Adwaita:dark" : "Adwaita" };
      await withSession(env, async (session) => {
        mkdirSync(shotsDir, { recursive: true });
        for (const size of shotSizes) {
          await session.command("POST", "/window/rect", { width: size.width, height: size.height });
          const seen = await session.runCase("root_layout.js");
          assert.equal(seen.layout, size.layout, `layout at ${JSON.stringify(seen)}`);
          assert.equal(seen.scheme, scheme);
          const png = await session.command("GET", "/screenshot");
          writeFileSync(path.join(shotsDir, `main-${lang}-${scheme}-${size.name}.png`), Buffer.from(png, "base64"));
        }
        // The settings page, its top and its end, at the three-pane width.
        await session.command("POST", "/window/rect", { width: 1000, height: 760 });
        const settings = await session.runCase("settings_open.js");
        assert.equal(settings.title, lang === "zh" ? "设置" : "Settings");
        assert.deepEqual(settings.groups, ["general", "notifications", "sound", "sync", "backup", "data", "version"]);
        assert.equal(settings.updateStatus, lang === "zh" ? "开发版不检查更新" : "Development builds don’t check for updates");
        const top = await session.command("GET", "/screenshot");
        writeFileSync(path.join(shotsDir, `settings-${lang}-${scheme}-top.png`), Buffer.from(top, "base64"));
        // The sync group without an account file, then with one that is refused, and why.
        const missing = await syncGroupLine(session, lang === "zh" ? "^还没设置同步：添加 sync-account\\.json" : "^Sync isn’t set up: add sync-account\\.json");
        assert.match(missing.className, /status-warn/);
        writeFileSync(path.join(shotsDir, `settings-${lang}-${scheme}-sync.png`), Buffer.from(await session.command("GET", "/screenshot"), "base64"));
        const refused = refusedAccounts[lang];
        try {
          mkdirSync(path.dirname(accountFile), { recursive: true, mode: 0o700 });
          writeFileSync(accountFile, JSON.stringify(refused.account), { mode: refused.mode });
          chmodSync(accountFile, refused.mode);
          assert.equal((await syncGroupLine(session, `^${refused.text.replace(/[.*+?^${}()|[\]\\]/g, "\\$&")}$`)).className, "line status-warn");
          writeFileSync(path.join(shotsDir, `settings-${lang}-${scheme}-sync-refused.png`), Buffer.from(await session.command("GET", "/screenshot"), "base64"));
        } finally {
          rmSync(accountFile, { force: true });
        }
        assert.ok((await session.runCase("settings_scroll.js")) > 0, "the settings page scrolls");
        const end = await session.command("GET", "/screenshot");
        writeFileSync(path.join(shotsDir, `settings-${lang}-${scheme}-end.png`), Buffer.from(end, "base64"));
      });
    });
  }
}

// Back up this computer, change the data, restore the backup: the old data comes back and the
// data it replaced is kept aside. The backup folder is the "direct" one under the home folder.
test("backing up, changing the data and restoring brings the old data back and keeps the replaced data aside", async () => {
  const container = path.join(process.env.HOME, "Library", "Mobile Documents", "iCloud~app~mirelo~desktop");
  const backups = path.join(container, "Documents", "backups");
  const dataDir = path.join(process.env.XDG_DATA_HOME, IDENTIFIER);
  mkdirSync(container, { recursive: true });
  try {
    await withSession({ LANGUAGE: "en_US" }, async (session) => {
      await session.runCase("settings_open.js");
      const storedMode = async () => JSON.parse(await session.value("store_read")).kv.find((e) => e.key === "defaultAlertMode")?.value;
      // Clicks the element (the first matching `selector` with `text`, any text when null) and
      // waits until the page shows what `until` names: a chosen segment, a toast, an element.
      const clickAndWait = (selector, text, until) =>
        session.runAsync(
          `const [selector, text, until] = args;
           const target = [...document.querySelectorAll(selector)].find((e) => text === null || e.textContent === text);
           if (!target) throw new Error("nothing to click: " + selector + " " + text);
           target.click();
           const done = () => {
             if (until.segment !== undefined) {
               const on = document.querySelector('[data-group="general"] .segmented button.on');
               return on !== null && on.textContent === until.segment;
             }
             if (until.toast !== undefined) {
               return [...document.querySelectorAll(".toast")].some((t) => t.textContent.startsWith(until.toast));
             }
             return document.querySelector(until.element) !== null;
           };
           const deadline = Date.now() + 15000;
           while (!done()) {
             if (Date.now() > deadline) throw new Error("never done after clicking " + selector + ": " + JSON.stringify(until));
             await new Promise((r) => setTimeout(r, 50));
           }
           return true;`,
          [selector, text, until],
        );
      const segments = '[data-group="general"] .segmented button';

      // The data before: alarms by default.
      await clickAndWait(segments, "Alarm", { segment: "Alarm" });
      await sleep(300);
      assert.equal(await storedMode(), "strong");
      await clickAndWait('[data-group="backup"] [data-action="backup"]', null, { toast: "Backed up to the cloud drive folder (mac-latest.json)" });
      const macBackup = JSON.parse(readFileSync(path.join(backups, "mac-latest.json"), "utf8"));
      assert.equal(macBackup.deviceName, "Mac");
      assert.equal(macBackup.kv.find((e) => e.key === "defaultAlertMode")?.value, "strong");
      // The phone's copy of that backup arrives in the folder; this computer's file is never a phone backup.
      copyFileSync(path.join(backups, "mac-latest.json"), path.join(backups, "latest.json"));

      // The change.
      await clickAndWait(segments, "Notification", { segment: "Notification" });
      await sleep(300);
      assert.equal(await storedMode(), "gentle");

      // The restore, confirmed.
      await clickAndWait('[data-group="backup"] .btn.icon-btn', null, { element: '[data-group="backup"] [data-action="restore"]' });
      assert.deepEqual(await session.value("test_script_dialogs", { answer: "ok" }), []);
      await clickAndWait('[data-group="backup"] [data-action="restore"]', null, { toast: "Imported. Your previous data was saved to " });
      const dialogs = await session.value("test_script_dialogs", { answer: "show" });
      assert.equal(dialogs.length, 1);
      assert.equal(dialogs[0].title, "Restore from Cloud Drive");
      assert.equal(dialogs[0].kind, "warning");
      assert.match(dialogs[0].message, /^From “Mac”, exported .*\n\nRestoring replaces all reminders on this computer/);

      assert.equal(await storedMode(), "strong", "the old data is back");
      const asides = readdirSync(dataDir).filter((name) => name.includes("before-import-"));
      assert.equal(asides.length, 1, `one copy aside: ${readdirSync(dataDir)}`);
      const aside = JSON.parse(readFileSync(path.join(dataDir, asides[0]), "utf8"));
      assert.equal(aside.kv.find((e) => e.key === "defaultAlertMode")?.value, "gentle", "the replaced data is kept aside");
      assert.equal(existsSync(path.join(backups, "latest.json")), true, "the phone's backup is untouched");
    });
  } finally {
    rmSync(path.join(process.env.HOME, "Library"), { recursive: true, force: true });
  }
});

// --- Task rows, the detail view and the editor -------------------------------------------------
const ELEMENT = "element-6066-11e4-a52e-4f735466cecf";
const KEY = { enter: "\uE007", escape: "\uE00C", backspace: "\uE003", down: "\uE015", control: "\uE009", shift: "\uE008", f10: "\uE03A" };

async function element(session, css) {
  const found = await session.command("POST", "/element", { using: "css selector", value: css });
  return found[ELEMENT];
}

async function rowOf(session, occId) {
  return element(session, `.row[data-occ="${occId}"]`);
}

// Pointer gestures on an element through WebDriver actions, so the page gets real events.
async function pointer(session, id, steps) {
  await session.command("POST", "/actions", {
    actions: [{ type: "pointer", id: "mouse", parameters: { pointerType: "mouse" }, actions: [{ type: "pointerMove", origin: { [ELEMENT]: id }, x: 0, y: 0 }, ...steps] }],
  });
  await session.command("DELETE", "/actions");
}
// Opens a row's menu the keyboard's way: select the row, then Shift+F10. (A pointer right click
// from the driver also raises the engine's own context menu in automation sessions, which then
// swallows the next click.)
async function openRowMenu(session, occId) {
  await session.command("POST", `/element/${await rowOf(session, occId)}/click`, {});
  await until(session, `document.querySelector('.row[data-occ="${occId}"]').getAttribute('aria-selected') === 'true'`);
  await keys(session, KEY.shift, KEY.f10);
  return until(session, "document.querySelector('.row-menu') !== null");
}
// Moves the menu's focus down to the entry and presses Return.
async function chooseFromMenu(session, command) {
  for (let i = 0; i < 6; i += 1) {
    if (await session.run(`return document.activeElement && document.activeElement.dataset.command === "${command}";`)) break;
    await keys(session, KEY.down);
  }
  await keys(session, KEY.enter);
}
const leftClick = (session, id) => pointer(session, id, [{ type: "pointerDown", button: 0 }, { type: "pointerUp", button: 0 }]);
const rightClick = (session, id) => pointer(session, id, [{ type: "pointerDown", button: 2 }, { type: "pointerUp", button: 2 }]);
const doubleClick = (session, id) =>
  pointer(session, id, [
    { type: "pointerDown", button: 0 },
    { type: "pointerUp", button: 0 },
    { type: "pointerDown", button: 0 },
    { type: "pointerUp", button: 0 },
  ]);

async function keys(session, ...sequence) {
  const down = sequence.map((k) => ({ type: "keyDown", value: k }));
  const up = [...sequence].reverse().map((k) => ({ type: "keyUp", value: k }));
  await session.command("POST", "/actions", { actions: [{ type: "key", id: "keyboard", actions: [...down, ...up] }] });
  await session.command("DELETE", "/actions");
}

// Polls a page expression until it is truthy; answers its last value.
async function until(session, expression, ms = 15000) {
  const deadline = Date.now() + ms;
  for (;;) {
    const value = await session.run(`return ${expression};`);
    if (value || Date.now() > deadline) return value;
    await sleep(100);
  }
}

async function seedTasks(session, lang, only = null) {
  await session.runAsync(readFileSync(path.join(here, "cases", "seed_tasks.js"), "utf8"), [lang, only]);
  // Wait for the old document to go before waiting for the new one to be ready.
  await session.run("window.__seeding = true; location.reload(); return true;");
  const deadline = Date.now() + PAGE_READY_MS;
  while (Date.now() < deadline && (await session.run("return window.__seeding === true;").catch(() => true))) await sleep(100);
  await session.waitForPage();
  return session.runAsync(readFileSync(path.join(here, "cases", "rows_ready.js"), "utf8"), [only === null ? 6 : 1]);
}

// The read-only detail's edit button, not the one of a layer that is fading out.
const editButton = ".detail-layer:not(.detail-leave) [data-testid=detail-view] .detail-top .btn.quiet";
const rowGone = (occId) => `document.querySelector('.row[data-occ="${occId}"]') === null`;
const rowText = (occId) => `((document.querySelector('.row[data-occ="${occId}"]') || {}).innerText || "")`;

// The host's confirmation is a native dialog (title given): wait for its window, focus it (the
// virtual display has no window manager to do that) and press Return, its default button.
function confirmNativeDialog(title) {
  return new Promise((resolve) => {
    execFile(
      "xdotool",
      ["search", "--sync", "--name", title, "windowfocus", "--sync", "key", "--clearmodifiers", "Return"],
      { timeout: 10000 },
      (error) => resolve(error === null),
    );
  });
}

// Runs `body` while the fake notification server owns its name on the session bus.
async function withNotificationServer(body) {
  const server = await startNotificationServer();
  try {
    return await body();
  } finally {
    server.kill("SIGTERM");
    await exited(server, SHUTDOWN_MS);
  }
}

test("rows: the row menu and the keyboard complete, snooze and delete; the editor edits and refuses bad dates", () =>
  withNotificationServer(() => withSession({ LANGUAGE: "en_US" }, async (session) => {
    await session.command("POST", "/window/rect", { width: 1000, height: 700 });
    const ids = await seedTasks(session, "en");
    assert.deepEqual(ids.slice(0, 2), ["o3", "o1"], `overdue first, then today: ${ids}`);

    // Snooze from the menu: the snooze count appears on the row's meta line.
    assert.equal(await openRowMenu(session, "o1"), true, "the row menu opens");
    const menuItems = await session.run("return [...document.querySelectorAll('.row-menu [data-command]')].map(b => b.dataset.command);");
    assert.deepEqual(menuItems, ["complete", "snooze", "edit", "delete"]);
    await chooseFromMenu(session, "snooze");
    const snoozed = await until(session, `${rowText("o1")}.includes("Snoozed once")`);
    const seen = await session.run("return { menu: document.querySelector('.row-menu') !== null, toasts: document.querySelector('.toasts').innerText, active: document.activeElement && document.activeElement.outerHTML.slice(0, 120) };");
    const o1 = JSON.parse(await session.value("store_read")).occurrences.find((o) => o.id === "o1");
    assert.equal(snoozed, true, `snoozed from the menu: ${JSON.stringify({ ...seen, o1 })}`);

    // Complete from the menu: the row checks, collapses and leaves the all view.
    await openRowMenu(session, "o4");
    await chooseFromMenu(session, "complete");
    assert.equal(await until(session, rowGone("o4")), true, "completed from the menu");

    // Complete from the keyboard: select, then Ctrl+Return.
    await session.command("POST", `/element/${await rowOf(session, "o1")}/click`, {});
    await until(session, `document.querySelector('.row[data-occ="o1"]').getAttribute('aria-selected') === 'true'`);
    await keys(session, KEY.control, KEY.enter);
    assert.equal(await until(session, rowGone("o1")), true, "completed with Ctrl+Return");

    // Snooze from the keyboard: the menu key opens the selected row's menu; Down, Return.
    await session.command("POST", `/element/${await rowOf(session, "o3")}/click`, {});
    await keys(session, KEY.shift, KEY.f10);
    assert.equal(await until(session, "document.activeElement && document.activeElement.dataset.command === 'complete'"), true);
    await keys(session, KEY.down);
    await keys(session, KEY.enter);
    assert.match(await until(session, `${rowText("o3")}.includes("Snoozed once") && ${rowText("o3")}`), /Snoozed once/);

    // The editor of a one-off, opened from the row menu: an unreadable date keeps Save disabled;
    // Escape cancels.
    await openRowMenu(session, "o3");
    await chooseFromMenu(session, "edit");
    assert.equal(await until(session, "document.querySelector('[data-testid=detail-edit]') !== null"), true, "the menu's edit opens the editor");
    const date = await element(session, "[data-testid=edit-date]");
    await session.command("POST", `/element/${date}/click`, {});
    await keys(session, KEY.backspace);
    const saveState = await until(session, "document.querySelector('[data-testid=detail-edit] button[type=submit]').disabled");
    assert.equal(saveState, true, "Save is disabled while the date cannot be read");
    await keys(session, KEY.enter);
    await sleep(300);
    assert.equal(await session.run("return document.querySelector('[data-testid=detail-edit]') !== null;"), true, "Return does not save it");
    await keys(session, KEY.escape);
    assert.equal(await until(session, "document.querySelector('[data-testid=detail-edit]') === null"), true, "Escape cancels");

    // A title edit saves with Return: the editor, opened by a double click, has its title selected.
    await doubleClick(session, await rowOf(session, "o2"));
    if (!(await until(session, "document.querySelector('[data-testid=detail-edit]') !== null", 2000))) {
      await session.command("POST", `/element/${await element(session, editButton)}/click`, {});
    }
    await until(session, "document.activeElement && document.activeElement.classList.contains('title-input')");
    await session.command("POST", `/element/${await element(session, ".title-input")}/value`, { text: "Team sync" });
    await keys(session, KEY.enter);
    assert.equal(await until(session, "document.querySelector('[data-testid=detail-edit]') === null"), true, "Return saves");
    assert.match(await until(session, `${rowText("o2")}.includes("Team sync") && ${rowText("o2")}`), /Team sync/);

    // Delete from the menu, confirmed in the host's dialog.
    await openRowMenu(session, "o3");
    const confirmed = confirmNativeDialog("Delete Reminder");
    await chooseFromMenu(session, "delete");
    assert.equal(await confirmed, true, "the confirmation dialog appeared and was answered");
    assert.equal(await until(session, rowGone("o3")), true, "deleted from the menu");
  })),
);

// The fake notification server of the session bus (fake_notifications.py) and its controls.
async function startNotificationServer() {
  const server = spawn("/usr/bin/python3", [path.join(here, "fake_notifications.py")], { stdio: ["ignore", "pipe", "inherit"] });
  const ready = await new Promise((resolve) => {
    const timer = setTimeout(() => resolve(false), 5000);
    server.stdout.on("data", (chunk) => {
      if (String(chunk).includes("ready")) {
        clearTimeout(timer);
        resolve(true);
      }
    });
    server.once("exit", () => resolve(false));
  });
  if (!ready) {
    server.kill("SIGKILL");
    throw new Error("the fake notification server did not start");
  }
  return server;
}

function fakeServerCall(method, ...args) {
  return new Promise((resolve, reject) => {
    execFile(
      "gdbus",
      ["call", "--session", "--dest", "org.freedesktop.Notifications", "--object-path", "/org/freedesktop/Notifications",
        "--method", `app.mirelo.FakeNotifications.${method}`, ...args],
      { timeout: 5000 },
      (error, stdout) => (error ? reject(error) : resolve(stdout)),
    );
  });
}

// gdbus prints ('<json>',) with the text quoted as a GVariant string.
async function shownNotifications() {
  const out = (await fakeServerCall("Shown")).trim();
  const text = out.slice(2, out.lastIndexOf("'"));
  return JSON.parse(text.replace(/\\'/g, "'").replace(/\\\\/g, "\\"));
}

test("a reminder due now shows on the notification server and its complete button marks the row done", () =>
  withNotificationServer(async () => {
    await withSession({ LANGUAGE: "en_US" }, async (session) => {
      await seedTasks(session, "en", "due");
      let note;
      const deadline = Date.now() + 20000;
      while (note === undefined && Date.now() < deadline) {
        note = (await shownNotifications()).find((n) => n.summary.includes("Time to leave") || n.body.includes("Time to leave"));
        if (note === undefined) await sleep(250);
      }
      assert.ok(note, `the reminder was shown: ${JSON.stringify(await shownNotifications())}`);
      assert.ok(note.actions.includes("complete"), `it offers complete: ${note.actions}`);
      await fakeServerCall("Invoke", String(note.id), "complete");
      assert.equal(await until(session, rowGone("o9"), 10000), true, "the completed row leaves the list");
      const stored = JSON.parse(await session.value("store_read"));
      assert.equal(stored.occurrences.find((o) => o.id === "o9").state, "completed");
    });
  }),
);

// The session agent on the bus: its process, and stopping it (it ends cleanly on SIGTERM).
const AGENT = `${IDENTIFIER}.Agent`;
async function stopAgent() {
  if ((await busCall("NameHasOwner", AGENT)) !== "(true,)") return;
  const match = /^\(uint32 (\d+),\)$/.exec(await busCall("GetConnectionUnixProcessID", AGENT));
  assert.ok(match, "the agent's process is known");
  process.kill(Number(match[1]), "SIGTERM");
  const deadline = Date.now() + SHUTDOWN_MS;
  while ((await busCall("NameHasOwner", AGENT)) === "(true,)") {
    assert.ok(Date.now() < deadline, "the reminder agent ends on SIGTERM");
    await sleep(100);
  }
}

// Ends an application instance that no driver started: Quit through its menu action, the way a
// person ends it, and a kill only when that does not end it in time.
async function quitUndrivenApplication() {
  const pid = await applicationPid().catch(() => undefined);
  if (pid === undefined) return true;
  const quit = await activateMenuItem("quit").then(() => true, () => false);
  if (quit && (await waitApplicationGone(SHUTDOWN_MS))) return true;
  process.kill(pid, "SIGKILL");
  await waitApplicationGone(SHUTDOWN_MS);
  return false;
}

test("a reminder typed before Quit rings from the agent, and its Done starts the application, which completes it", () =>
  withNotificationServer(async () => {
    // A data folder of its own, and an agent of its own that keeps it: the application starts
    // the installed agent itself (this bus's service folders do not hold the test prefix), so
    // the agent inherits the case's folders and stays when the application quits.
    await stopAgent();
    const data = mkdtempSync(path.join(os.tmpdir(), "mirelo-agent-"));
    const dataFile = path.join(data, IDENTIFIER, "mirelo-data.json");
    const saved = () => (existsSync(dataFile) ? JSON.parse(readFileSync(dataFile, "utf8")) : null);
    let quitCleanly;
    try {
      let occ;
      await withSession({ LANGUAGE: "en_US", XDG_DATA_HOME: data }, async (session) => {
        await session.runCase("root_layout.js");
        const input = "[data-testid=composer-input]";
        await typeInto(session, input, "Time to leave in 8 seconds");
        await pressKeys(session, uiKeys.enter);
        const deadline = Date.now() + 8000;
        for (;;) {
          const task = (saved()?.tasks ?? []).find((t) => t.title === "Time to leave");
          occ = task && saved().occurrences.find((o) => o.taskId === task.id);
          if (occ || Date.now() > deadline) break;
          await sleep(100);
        }
        assert.ok(occ, `the typed reminder is in the data file: ${JSON.stringify(saved())}`);
        assert.ok(Math.abs(occ.alertAt - (Date.now() + 8000)) < 6000, `due in about 8 s: ${occ.alertAt}`);
        // Handed to the agent before the application goes.
        let handed = false;
        for (const end = Date.now() + 5000; !handed && Date.now() < end; await sleep(100)) {
          handed = (await session.value("notif_pending")).some((id) => id.includes(occ.id));
        }
        assert.equal(handed, true, "the reminder is pending with the agent");
        await activateMenuItem("quit");
        assert.equal(await waitApplicationGone(SHUTDOWN_MS), true, "Quit ends the application");
      });
      assert.deepEqual(await shownNotifications(), [], "nothing rang while the application ran");

      // The agent alone shows it at its second.
      let note;
      while (note === undefined && Date.now() < occ.alertAt + 15000) {
        note = (await shownNotifications()).find((n) => n.summary.includes("Time to leave") || n.body.includes("Time to leave"));
        if (note === undefined) await sleep(250);
      }
      assert.ok(note, "the agent showed the reminder");
      assert.ok(Date.now() >= occ.alertAt - 1000, "not before its second");
      assert.equal(note.desktopEntry, IDENTIFIER);
      assert.equal((await busCall("NameHasOwner", IDENTIFIER)), "(false,)", "the application is still closed");

      // Done on the notification starts the installed application, which takes the action and
      // completes the occurrence in the data file.
      await fakeServerCall("Invoke", String(note.id), "complete");
      let state;
      const deadline = Date.now() + LAUNCH_TIMEOUT_MS;
      while (state !== "completed" && Date.now() < deadline) {
        state = saved()?.occurrences.find((o) => o.id === occ.id)?.state;
        if (state !== "completed") await sleep(200);
      }
      assert.equal(state, "completed", `the occurrence is completed on disk: ${JSON.stringify(saved())}`);
      const pid = await applicationPid();
      assert.equal(realpathSync(`/proc/${pid}/exe`), realpathSync(binary), "the agent started the installed application");
      const env = readFileSync(`/proc/${pid}/environ`, "utf8").split("\0");
      assert.ok(env.includes("XDG_ACTIVATION_TOKEN=mirelo-e2e-activation-token"), "the press's activation token went with it");
      assert.ok(env.includes("DESKTOP_STARTUP_ID=mirelo-e2e-activation-token"));
    } finally {
      // Nothing of this case outlives it: the application the agent started, and the agent (the
      // next case's application starts one for its own folder).
      quitCleanly = await quitUndrivenApplication();
      await stopAgent();
      rmSync(data, { recursive: true, force: true });
    }
    assert.equal(quitCleanly, true, "the application the agent started ends on Quit");
  }),
);

// Screenshots of the rows with the detail, and of the editor, in both schemes and languages.
for (const lang of ["zh", "en"]) {
  for (const scheme of ["light", "dark"]) {
    test(`screenshots of rows, detail and editor: ${lang}, ${scheme}`, async () => {
      const env = { LANGUAGE: lang === "zh" ? "zh_CN" : "en_US", GTK_THEME: scheme === "dark" ? "Adwaita:dark" : "Adwaita" };
      await withNotificationServer(() => withSession(env, async (session) => {
        mkdirSync(shotsDir, { recursive: true });
        await session.command("POST", "/window/rect", { width: 1100, height: 760 });
        await seedTasks(session, lang);
        const shot = async (name) => {
          await sleep(450);
          const png = await session.command("GET", "/screenshot");
          writeFileSync(path.join(shotsDir, `${name}-${lang}-${scheme}.png`), Buffer.from(png, "base64"));
        };
        await session.command("POST", `/element/${await rowOf(session, "o2")}/click`, {});
        await until(session, "document.querySelector('[data-testid=detail-view]') !== null");
        await shot("rows-detail");
        await openRowMenu(session, "o4");
        await shot("row-menu");
        await keys(session, KEY.escape);
        await session.command("POST", `/element/${await rowOf(session, "o2")}/click`, {});
        await sleep(300);
        await session.command("POST", `/element/${await element(session, editButton)}/click`, {});
        assert.equal(await until(session, "document.querySelector('[data-testid=detail-edit]') !== null"), true, "the edit button opens the editor");
        await shot("editor");
      }));
    });
  }
}

// The tray as a panel reads it over the session bus: the application's connection exports it.
function trayCall(objectPath, method, ...args) {
  return new Promise((resolve, reject) => {
    execFile(
      "gdbus",
      ["call", "--session", "--dest", IDENTIFIER, "--object-path", objectPath, "--method", method, "--", ...args],
      { timeout: SHUTDOWN_MS },
      (error, stdout) => (error ? reject(error) : resolve(stdout.trim())),
    );
  });
}
const trayLayout = () => trayCall("/MenuBar", "com.canonical.dbusmenu.GetLayout", "0", "-1", "[]");
const trayLabel = () =>
  trayCall("/StatusNotifierItem", "org.freedesktop.DBus.Properties.Get", "org.kde.StatusNotifierItem", "XAyatanaLabel");

test("the tray leaves Loading at start, refuses a bad payload and shows a good one as plain text", async () => {
  // A data folder of its own: the day starts empty whatever the cases before it typed.
  const data = mkdtempSync(path.join(os.tmpdir(), "mirelo-tray-"));
  try {
  await withSession({ LANGUAGE: "en_US", XDG_DATA_HOME: data }, async (session) => {
    await session.runCase("root_layout.js");
    let layout = "";
    const deadline = Date.now() + 5000;
    while (!layout.includes("All done for today") && Date.now() < deadline) {
      layout = await trayLayout();
      await sleep(100);
    }
    assert.match(layout, /All done for today/);
    assert.doesNotMatch(layout, /Loading/);
    assert.equal(await trayLabel(), "(<''>,)");

    const sent = await session.runCase("tray_menu.js");
    assert.match(sent.refused.error, /^invalid args for command tray_update: payload.count is negative$/);
    assert.deepEqual(sent.accepted, { value: null });
    layout = await trayLayout();
    for (const label of ["2 tasks left today", "09:00  stand__up", "<b>rent</b>", "Open Mirelo", "Quit Mirelo"]) {
      assert.ok(layout.includes(`'${label}'`), `${label} in ${layout}`);
    }
    assert.equal(await trayLabel(), "(<'2'>,)");
  });
  } finally {
    rmSync(data, { recursive: true, force: true });
  }
});

// The window in every season, in both schemes (light in Chinese, dark in English). Today's
// season comes from the clock; the others are shown by giving the wall their picture.
for (const [lang, scheme] of [["zh", "light"], ["en", "dark"]]) {
  test(`screenshots: every season, ${scheme}`, async () => {
    const env = { LANGUAGE: lang === "zh" ? "zh_CN" : "en_US", GTK_THEME: scheme === "dark" ? "Adwaita:dark" : "Adwaita" };
    await withSession(env, async (session) => {
      mkdirSync(shotsDir, { recursive: true });
      await session.command("POST", "/window/rect", { width: 1000, height: 700 });
      const today = await session.runCase("scene_season.js");
      assert.equal(today.scheme, scheme);
      assert.ok(today.quote.length > 0);
      for (const season of ["spring", "summer", "autumn", "winter"]) {
        await session.run("window.__sceneSeason = arguments[0];", [season]);
        const shown = await session.runCase("scene_season.js");
        assert.equal(shown.season, season);
        assert.equal(shown.width, 1672);
        assert.equal(shown.height, season === "winter" ? 940 : 941);
        assert.equal(shown.src.includes("-dark-"), scheme === "dark");
        const png = await session.command("GET", "/screenshot");
        writeFileSync(path.join(shotsDir, `scene-${season}-${scheme}-${lang}.png`), Buffer.from(png, "base64"));
      }
    });
  });
}
registerSyncCases(test, { here, binary, environment, exited, freePort, request, sleep, Session, shotsDir });
registerSidebarCases(test, { withSession, shotsDir });
registerUpdateCases(test);

// --- Running them -----------------------------------------------------------------------------
let passed = 0;
let failed = 0;
const summary = () => console.log(`${passed} passed, ${failed} failed`);
const suiteTimer = setTimeout(() => {
  console.log(`FAIL the suite did not finish within ${SUITE_TIMEOUT_MS / 1000} s`);
  failed += 1;
  summary();
  process.exit(1);
}, SUITE_TIMEOUT_MS);

// MIRELO_E2E_ONLY (a regular expression over the case names) runs a subset while iterating.
const only = process.env.MIRELO_E2E_ONLY ? new RegExp(process.env.MIRELO_E2E_ONLY) : null;
for (const c of cases) {
  if (only !== null && !only.test(c.name)) continue;
  try {
    await c.fn();
    passed += 1;
    console.log(`ok   ${c.name}`);
  } catch (error) {
    failed += 1;
    console.log(`FAIL ${c.name}\n     ${String(error && error.stack ? error.stack : error).split("\n").join("\n     ")}`);
  }
}
clearTimeout(suiteTimer);
summary();
process.exit(failed === 0 ? 0 : 1);
