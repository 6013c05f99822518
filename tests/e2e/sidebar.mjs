// Screenshots of the sidebar with lists and counts, for a look at spacing, type and colour in
// both schemes and both languages: open beside the panes, collapsed with a tooltip, and with a
// list's menu open. Tasks are typed through the page's own store actions first.
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import os from "node:os";
import path from "node:path";
import assert from "node:assert/strict";

const seed = {
  zh: {
    lists: ["工作", "家里", "旅行"],
    lines: [
      ["明天上午9点 站会", "工作"],
      ["后天下午3点 评审方案", "工作"],
      ["2小时后 给妈妈打电话", null],
      ["明天 买牛奶", "家里"],
      ["下周一 订机票", "旅行"],
      ["读完那本书", null],
    ],
  },
  en: {
    lists: ["Work", "Home", "Trips"],
    lines: [
      ["Standup tomorrow at 9am", "Work"],
      ["Review the proposal in 2 days at 3pm", "Work"],
      ["Call mom in 2 hours", null],
      ["Buy milk tomorrow", "Home"],
      ["Book flights next Monday", "Trips"],
      ["Finish that book", null],
    ],
  },
};

export function registerSidebarCases(test, h) {
  for (const lang of ["zh", "en"]) {
    for (const scheme of ["light", "dark"]) {
      test(`sidebar screenshots: ${lang}, ${scheme}`, async () => {
        // A data folder of its own, so that the lists are exactly the ones typed here.
        const data = mkdtempSync(path.join(os.tmpdir(), "mirelo-sidebar-"));
        const env = {
          LANGUAGE: lang === "zh" ? "zh_CN" : "en_US",
          GTK_THEME: scheme === "dark" ? "Adwaita:dark" : "Adwaita",
          XDG_DATA_HOME: data,
        };
        try {
        await h.withSession(env, async (session) => {
          mkdirSync(h.shotsDir, { recursive: true });
          const shot = async (name) => {
            const png = await session.command("GET", "/screenshot");
            writeFileSync(path.join(h.shotsDir, `sidebar-${lang}-${scheme}-${name}.png`), Buffer.from(png, "base64"));
          };
          const seen = await session.runAsync(
            `const [lines] = args;
             const deadline = Date.now() + 15000;
             while (window.__MIRELO_E2E__ === undefined || window.__MIRELO_E2E__.state() === null) {
               if (Date.now() > deadline) throw new Error("the store never loaded");
               await new Promise((r) => setTimeout(r, 50));
             }
             const m = window.__MIRELO_E2E__;
             for (const [line, list] of lines) if (!(await m.add(line, "gentle", list))) throw new Error("refused: " + line);
             await m.idle();
             await new Promise((r) => setTimeout(r, 100));
             return [...document.querySelectorAll(".nav-lists [data-nav-key]")].map((el) => el.dataset.navKey);`,
            [seed[lang].lines],
          );
          assert.deepEqual(seen, seed[lang].lists.map((n) => `list:${n}`));

          await session.command("POST", "/window/rect", { width: 1200, height: 720 });
          await session.runAsync(
            `document.querySelector('[data-nav-key="list:' + args[0] + '"]').click();
             await new Promise((r) => setTimeout(r, 450));`,
            [seed[lang].lists[0]],
          );
          await shot("open");

          // The list menu over the panes.
          await session.runAsync(
            `const el = document.querySelector('[data-nav-key="list:' + args[0] + '"]');
             const r = el.getBoundingClientRect();
             el.dispatchEvent(new MouseEvent("contextmenu", { bubbles: true, cancelable: true, clientX: r.left + 60, clientY: r.top + r.height / 2 }));
             await new Promise((r) => setTimeout(r, 250));`,
            [seed[lang].lists[1]],
          );
          await shot("menu");
          await session.run('document.activeElement.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape", bubbles: true }));');

          // Collapsed below 1100 px, with the tooltip of "Today".
          await session.command("POST", "/window/rect", { width: 1000, height: 720 });
          const collapsed = await session.runAsync(
            `const deadline = Date.now() + 5000;
             while (!document.querySelector(".sidebar.collapsed") && Date.now() < deadline) await new Promise((r) => setTimeout(r, 50));
             await new Promise((r) => setTimeout(r, 450));
             return document.querySelector(".sidebar.collapsed") !== null;`,
          );
          assert.equal(collapsed, true, "the sidebar collapses below 1100 px");
          await session.runAsync(
            `document.querySelector('[data-nav-key="today"]').dispatchEvent(new PointerEvent("pointerover", { bubbles: true }));
             await new Promise((r) => setTimeout(r, 600));`,
          );
          await shot("collapsed");
          const tip = await session.run('return document.querySelector(".side-tip")?.textContent ?? null;');
          assert.match(tip, lang === "zh" ? /^今天( {2}\d+ 件)?$/ : /^Today( {2}\d+)?$/);
        });
        } finally {
          rmSync(data, { recursive: true, force: true });
        }
      });
    }
  }
}
