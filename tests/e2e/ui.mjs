// Working the page as a person would, through WebDriver: find an element, type into it with
// the keyboard, click, right-click and hover with the pointer, and answer a native dialog.
import { execFile } from "node:child_process";

export const keys = { enter: "\uE007", escape: "\uE00C", tab: "\uE004", down: "\uE015" };
const ELEMENT = "element-6066-11e4-a52e-4f735466cecf";
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

/** Waits for the element, bounded; answers its WebDriver id. */
export async function find(session, css, ms = 5000) {
  const deadline = Date.now() + ms;
  for (;;) {
    try {
      const found = await session.command("POST", "/element", { using: "css selector", value: css });
      return found[ELEMENT];
    } catch (error) {
      if (Date.now() > deadline) throw new Error(`no element ${css}: ${error.message}`);
      await sleep(100);
    }
  }
}

/** Types into a field and waits until the field holds what was typed (the keys arrive one by one). */
export async function typeInto(session, css, text) {
  const id = await find(session, css);
  await session.command("POST", `/element/${id}/value`, { text });
  await waitFor(session, "const [css, text] = args; const e = document.querySelector(css); return e !== null && e.value.endsWith(text) ? true : null;", [css, text]);
}

/** Keys to whatever holds the focus, through the keyboard device. */
export async function pressKeys(session, text) {
  const actions = [];
  for (const key of text) actions.push({ type: "keyDown", value: key }, { type: "keyUp", value: key });
  await session.command("POST", "/actions", { actions: [{ type: "key", id: "keyboard", actions }] });
}

export async function click(session, css) {
  const id = await find(session, css);
  await session.command("POST", `/element/${id}/click`, {});
}

async function pointer(session, css, steps) {
  const id = await find(session, css);
  const origin = { [ELEMENT]: id };
  await session.command("POST", "/actions", {
    actions: [{ type: "pointer", id: "mouse", parameters: { pointerType: "mouse" }, actions: [{ type: "pointerMove", origin, x: 0, y: 0 }, ...steps] }],
  });
}

export const contextClick = (session, css) => pointer(session, css, [{ type: "pointerDown", button: 2 }, { type: "pointerUp", button: 2 }]);
export const hover = (session, css) => pointer(session, css, []);

/** Runs `body` in the page until it answers something other than null; bounded. */
export async function waitFor(session, body, args = [], ms = 8000) {
  const deadline = Date.now() + ms;
  for (;;) {
    const value = await session.runAsync(body, args);
    if (value !== null && value !== undefined) return value;
    if (Date.now() > deadline) throw new Error(`timed out waiting for: ${body.slice(0, 200)}`);
    await sleep(100);
  }
}

/** The data file as the application last saved it, parsed. */
export async function savedData(session) {
  const text = await session.value("store_read");
  return text === null ? null : JSON.parse(text);
}

/** Polls the saved data until `check` answers a value other than undefined. */
export async function waitForData(session, check, ms = 8000) {
  const deadline = Date.now() + ms;
  let last;
  for (;;) {
    last = await savedData(session);
    const value = last === null ? undefined : check(last);
    if (value !== undefined) return value;
    if (Date.now() > deadline) throw new Error(`the saved data never matched; last: ${JSON.stringify(last)?.slice(0, 2000)}`);
    await sleep(150);
  }
}

function xdotool(args) {
  return new Promise((resolve, reject) => {
    execFile("xdotool", args, { timeout: 5000 }, (error, stdout) => (error ? reject(error) : resolve(stdout.trim())));
  });
}

/**
 * Presses Return in the native message dialog titled `title` (its default button is OK). The
 * virtual display has no window manager, so the dialog gets the keyboard focus directly.
 */
export async function confirmDialog(title, ms = 8000) {
  const deadline = Date.now() + ms;
  for (;;) {
    const ids = await xdotool(["search", "--onlyvisible", "--name", `^${title}$`]).catch(() => "");
    const id = ids.split("\n").find((line) => line !== "");
    if (id !== undefined) {
      // Keys sent to a window directly are synthetic, and GTK ignores those; XTEST keys go to
      // the window that holds the focus.
      await xdotool(["windowfocus", "--sync", id]);
      await xdotool(["key", "Return"]);
      return;
    }
    if (Date.now() > deadline) throw new Error(`no dialog titled ${title}`);
    await sleep(100);
  }
}

/**
 * Brings the settings page's sync group into view and waits until its status line matches
 * `pattern` (a regular expression's source); a focus of the window reads the status again.
 * Answers the line's text and class.
 */
export function syncGroupLine(session, pattern, ms = 10000) {
  return session.runAsync(
    `const [pattern, ms] = args;
     const group = document.querySelector('.settings [data-group="sync"]');
     if (group === null) throw new Error("the settings page shows no sync group");
     group.scrollIntoView({ block: "center" });
     const deadline = Date.now() + ms;
     for (;;) {
       const line = group.querySelector('[data-testid="sync-status"]');
       if (new RegExp(pattern).test(line.textContent)) {
         await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
         return { text: line.textContent, className: line.className };
       }
       if (Date.now() > deadline) throw new Error("the sync group still reads " + JSON.stringify(line.textContent));
       window.dispatchEvent(new Event("focus"));
       await new Promise((r) => setTimeout(r, 250));
     }`,
    [pattern, ms],
  );
}
