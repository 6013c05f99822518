// End-to-end cases of the composer and the list picker: lines typed as a person types them
// become reminders on the right day and time (read back from the saved data file, whatever the
// rows look like), a line naming two times becomes two reminders, and lists are created,
// renamed and deleted through the picker. Also the composer's screenshots.
import assert from "node:assert/strict";
import { mkdirSync, writeFileSync } from "node:fs";
import path from "node:path";
import { click, confirmDialog, contextClick, find, hover, keys, pressKeys, typeInto, waitFor, waitForData } from "./ui.mjs";

const input = "[data-testid=composer-input]";
const textOf = (css) => `const e = document.querySelector(${JSON.stringify(css)}); return e === null ? null : e.textContent;`;

/** The next local moment at hour:00 from now (today when still ahead, else tomorrow). */
function nextAt(hour, dayOffset = 0) {
  const d = new Date();
  d.setDate(d.getDate() + dayOffset);
  d.setHours(hour, 0, 0, 0);
  if (dayOffset === 0 && d.getTime() <= Date.now()) d.setDate(d.getDate() + 1);
  return d.getTime();
}

function tasksTitled(data, title) {
  return data.tasks.filter((t) => t.title === title && t.deletedAt === null);
}

function occurrencesOf(data, task) {
  return data.occurrences.filter((o) => o.taskId === task.id);
}

async function ready(session) {
  await session.runCase("root_layout.js");
  await find(session, input);
}

async function submitLine(session, line) {
  await typeInto(session, input, line);
  await pressKeys(session, keys.enter);
  await waitFor(session, `return document.querySelector(${JSON.stringify(input)}).value === "" ? true : null;`);
}

export function composerCases({ test, withSession, shotsDir }) {
  test("typed lines become reminders on the right day and time, and a line with two times becomes two", async () => {
    await withSession({ LANGUAGE: "en_US" }, async (session) => {
      await ready(session);

      await typeInto(session, input, "明天下午3点开会");
      const hint = await waitFor(session, textOf("[data-testid=chip-hint]"));
      assert.match(hint, /^Tomorrow · .*(3:00 PM|15:00)$/, `the preview says when: ${hint}`);
      await pressKeys(session, keys.enter);
      const meeting = await waitForData(session, (d) => tasksTitled(d, "开会")[0]);
      assert.deepEqual(
        occurrencesOf(await waitForData(session, (d) => d), meeting).map((o) => o.plannedAt),
        [nextAt(15, 1)],
      );

      await submitLine(session, "call mom at 3pm");
      const call = await waitForData(session, (d) => tasksTitled(d, "call mom")[0]);
      assert.equal(call.plannedAt, nextAt(15));

      await typeInto(session, input, "call dad at 3 and 5pm");
      const chip = await waitFor(session, textOf("[data-testid=chip-split]"));
      assert.match(chip, /^2 reminders · /);
      await pressKeys(session, keys.enter);
      const both = await waitForData(session, (d) => {
        const found = tasksTitled(d, "call dad");
        return found.length === 2 ? found : undefined;
      });
      assert.deepEqual(both.map((t) => t.plannedAt).sort((a, b) => a - b), [nextAt(15), nextAt(17)].sort((a, b) => a - b));
    });
  });

  test("lists are created from the picker and the # bar, renamed and deleted", async () => {
    await withSession({ LANGUAGE: "en_US" }, async (session) => {
      await ready(session);

      // A new list named in the picker goes with the line.
      await typeInto(session, input, "buy milk");
      await click(session, "[data-testid=chip-list]");
      await typeInto(session, "[data-testid=list-pop-search]", "Groceries");
      await waitFor(session, textOf("[data-testid=list-pop-create]"));
      await pressKeys(session, keys.enter);
      assert.equal(await waitFor(session, textOf("[data-testid=chip-list]")), "Groceries");
      await pressKeys(session, keys.enter);
      const milk = await waitForData(session, (d) => tasksTitled(d, "buy milk").find((t) => t.list === "Groceries"));
      assert.equal(milk.list, "Groceries");

      // A "#" tag completed from the bar's create pill.
      await typeInto(session, input, "plan sprint #Work");
      await waitFor(session, textOf("[data-testid=list-bar-create]"));
      await pressKeys(session, keys.tab);
      await pressKeys(session, keys.enter);
      await waitForData(session, (d) => tasksTitled(d, "plan sprint").find((t) => t.list === "Work"));

      // Rename from the row's menu.
      await typeInto(session, input, "x");
      await click(session, "[data-testid=chip-list]");
      await contextClick(session, "[data-testid='list-pop-row-Groceries']");
      await click(session, "[data-testid=list-menu-rename]");
      // Keys typed into the field replace its selected name; the keyboard device sends them as
      // typed, lower case.
      await find(session, "[data-testid=list-pop-rename]");
      await pressKeys(session, `pantry${keys.enter}`);
      await waitForData(session, (d) => (tasksTitled(d, "buy milk")[0]?.list === "pantry" ? true : undefined));
      await find(session, "[data-testid='list-pop-row-pantry']");

      // Delete from the row's menu, confirmed in the native dialog: the task stays, listless.
      await contextClick(session, "[data-testid='list-pop-row-pantry']");
      await click(session, "[data-testid=list-menu-delete]");
      await confirmDialog("Delete List");
      const left = await waitForData(session, (d) => {
        const task = tasksTitled(d, "buy milk")[0];
        return task !== undefined && task.list === null ? d : undefined;
      });
      const order = left.kv.find((e) => e.key === "lists.order");
      assert.ok(order === undefined || !JSON.parse(order.value).includes("pantry"), `lists.order: ${order?.value}`);
      await waitFor(session, `return document.querySelector("[data-testid='list-pop-row-pantry']") === null ? true : null;`);
    });
  });

  const lines = {
    zh: { preview: "明天下午3点 开会", split: "明天和后天都要开会", picker: "周六上午10点 买菜" },
    en: { preview: "Meeting tomorrow at 3pm at the library", split: "call mom at 3 and 5pm", picker: "groceries Saturday 10am" },
  };
  for (const lang of ["zh", "en"]) {
    for (const scheme of ["light", "dark"]) {
      test(`composer screenshots: ${lang}, ${scheme}`, async () => {
        const env = { LANGUAGE: lang === "zh" ? "zh_CN" : "en_US", GTK_THEME: scheme === "dark" ? "Adwaita:dark" : "Adwaita" };
        await withSession(env, async (session) => {
          mkdirSync(shotsDir, { recursive: true });
          await session.command("POST", "/window/rect", { width: 1000, height: 700 });
          await ready(session);
          const shot = async (name) => {
            // Let the entry animations end and the engine paint what the page now holds.
            await new Promise((r) => setTimeout(r, 350));
            await session.runAsync("await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));");
            const png = await session.command("GET", "/screenshot");
            writeFileSync(path.join(shotsDir, `composer-${lang}-${scheme}-${name}.png`), Buffer.from(png, "base64"));
          };
          await shot("empty");
          await typeInto(session, input, lines[lang].preview);
          await waitFor(session, textOf("[data-testid=chip-hint]"));
          await shot("preview");
          await pressKeys(session, keys.escape);
          await typeInto(session, input, lines[lang].split);
          await hover(session, "[data-testid=chip-split]");
          await waitFor(session, textOf(".split-tip"));
          await shot("split");
          await pressKeys(session, keys.escape);
          await typeInto(session, input, lines[lang].picker);
          await click(session, "[data-testid=chip-list]");
          await find(session, "[data-testid=list-pop]");
          await shot("picker");
          await pressKeys(session, keys.escape);
        });
      });
    }
  }
}
