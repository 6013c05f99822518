// What the user reads names this desktop's places and things, in both languages: this computer,
// the tray, the desktop's settings, the cloud drive folder, the sync server, the phone. Every
// text of the web side (string and template literals, JSX text) and every translated native
// text (the arguments of the helpers that take a Chinese and an English text) is scanned for
// the other desktop system's words. Log lines are not looked at; stored and matched texts that
// must stay as they are are listed below, each with its reason.

import { readdirSync, readFileSync, statSync } from "node:fs";
import { dirname, join, relative, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import ts from "typescript";
import { describe, expect, it } from "vitest";

const webRoot = resolve(dirname(fileURLToPath(import.meta.url)), "..");
const repoRoot = resolve(webRoot, "..");

const platformWords: readonly [string, RegExp][] = [
  ["Mac", /\bMac\b/],
  ["macOS", /\bmacOS\b/i],
  ["iCloud", /iCloud/],
  ["iPhone", /\biPhone\b/],
  ["iPad", /\biPad\b/],
  ["menu bar", /menu ?bar|菜单栏/i],
  ["Finder", /\bFinder\b|访达/],
  ["System Settings", /System (?:Settings|Preferences)|系统设置|系统偏好设置/i],
  ["Notification Center", /Notification Cent(?:er|re)|通知中心/i],
  ["Dock", /\bDock\b|程序坞/],
  ["⌘", /⌘/],
  // The bundle as a text names it ("the packaged .app"), not a class selector.
  [".app", /(?<=[\s\p{Script=Han}（(])\.app\b/u],
];

function platformWordsIn(text: string): string[] {
  return platformWords.filter(([, re]) => re.test(text)).map(([name]) => name);
}

// --- the web side ---------------------------------------------------------------------------

const logCallee = /^(?:console\.\w+|(?:\w+\.)*logError|log)$/;

/** Every literal text of a module and its JSX text; imports and log calls left out. */
function webTexts(file: string, source: string): string[] {
  const kind = file.endsWith(".tsx") ? ts.ScriptKind.TSX : ts.ScriptKind.TS;
  const sf = ts.createSourceFile(file, source, ts.ScriptTarget.Latest, true, kind);
  const out: string[] = [];
  const visit = (node: ts.Node): void => {
    if (ts.isImportDeclaration(node) || ts.isExportDeclaration(node)) return;
    if (ts.isCallExpression(node) && logCallee.test(node.expression.getText(sf))) return;
    if (ts.isStringLiteralLike(node) || ts.isTemplateHead(node) || ts.isTemplateMiddle(node) || ts.isTemplateTail(node)) {
      out.push(node.text);
    } else if (ts.isJsxText(node) && node.text.trim() !== "") {
      out.push(node.text.trim());
    }
    ts.forEachChild(node, visit);
  };
  visit(sf);
  return out;
}

const skippedDirs = new Set(["node_modules", "dist", "public", "scripts"]);

function webSources(dir: string = webRoot): string[] {
  const files: string[] = [];
  for (const name of readdirSync(dir)) {
    const path = join(dir, name);
    if (statSync(path).isDirectory()) {
      if (!skippedDirs.has(name) && !name.startsWith(".")) files.push(...webSources(path));
    } else if (/\.tsx?$/.test(name) && !/\.(?:test|d)\.tsx?$/.test(name)) {
      files.push(path);
    }
  }
  return files;
}

// --- the native side ------------------------------------------------------------------------

// The helpers whose arguments are the user's texts: a Chinese and an English text each.
const nativeTextHelpers = new Set(["tr", "loc", "sync_l", "failure", "record_error", "Category"]);

/**
 * The texts inside every call (or brace initialiser) of a text helper, the literals of one call
 * joined so that a text split over several literals is read whole. Comments, character
 * literals, raw strings and digit separators are stepped over, so none of them opens a string.
 */
function nativeTexts(source: string): string[] {
  const out: string[] = [];
  const frames: { helper: boolean; texts: string[] | null }[] = [];
  let previous = "";
  let i = 0;
  const top = () => frames.at(-1);
  while (i < source.length) {
    const c = source[i]!;
    if (source.startsWith("//", i)) {
      i = source.indexOf("\n", i);
      if (i < 0) break;
      continue;
    }
    if (source.startsWith("/*", i)) {
      i = source.indexOf("*/", i + 2) + 2;
      if (i < 2) break;
      continue;
    }
    if (/[A-Za-z_]/.test(c)) {
      const word = /^[A-Za-z_]\w*/.exec(source.slice(i))![0];
      i += word.length;
      if (/^(?:u8|u|U|L)?R$/.test(word) && source[i] === '"') {
        const open = source.indexOf("(", i);
        const delimiter = source.slice(i + 1, open);
        const close = source.indexOf(`)${delimiter}"`, open);
        top()?.texts?.push(source.slice(open + 1, close));
        i = close + delimiter.length + 2;
        previous = '""';
        continue;
      }
      previous = word;
      continue;
    }
    if (/[0-9]/.test(c)) {
      i += /^[0-9][\w.']*/.exec(source.slice(i))![0].length;
      previous = "0";
      continue;
    }
    if (c === '"' || c === "'") {
      let j = i + 1;
      while (j < source.length && source[j] !== c) j += source[j] === "\\" ? 2 : 1;
      if (c === '"') top()?.texts?.push(JSON.parse(`"${source.slice(i + 1, j).replace(/\\(?!["\\/bfnrtu])/g, "\\\\")}"`) as string);
      i = j + 1;
      previous = c;
      continue;
    }
    if (c === "(" || c === "{") {
      const helper = nativeTextHelpers.has(previous);
      const outer = top();
      frames.push({ helper, texts: helper ? [] : (outer?.texts ?? null) });
    } else if (c === ")" || c === "}") {
      const frame = frames.pop();
      if (frame?.helper === true) {
        const outer = top();
        if (outer?.texts != null) outer.texts.push(...frame.texts!);
        else out.push(frame.texts!.join(""));
      }
    }
    if (!/\s/.test(c)) previous = c;
    i += 1;
  }
  return out;
}

function nativeSources(): string[] {
  const files: string[] = [];
  const walk = (dir: string) => {
    for (const name of readdirSync(dir)) {
      const path = join(dir, name);
      if (statSync(path).isDirectory()) walk(path);
      else if (/\.(?:cpp|h)$/.test(name)) files.push(path);
    }
  };
  for (const dir of ["src", "bridge", "platform"]) walk(join(repoRoot, dir));
  return files;
}

// --- what stays as it is --------------------------------------------------------------------

const kept = new Map<string, string>([
  // The device name this computer writes into its backups, which the phone edition reads.
  ["web/core/backup/backup.ts\tMac", "stored"],
  // The other edition's native texts that the error table recognises, and their translations:
  // this platform's native side words the same failures in its own terms (the cloud drive folder).
  ["web/native/errors.ts\t未登录 iCloud，无法备份", "matched"],
  ["web/native/errors.ts\tYou're not signed in to iCloud, so backups aren't available.", "matched"],
  ["web/native/errors.ts\tiCloud 云盘不可用", "matched"],
  ["web/native/errors.ts\tiCloud Drive isn't available. Turn on iCloud Drive in Settings.", "matched"],
  ["web/native/errors.ts\t从 iCloud 下载备份超时：{1}", "matched"],
  ["web/native/errors.ts\tTimed out downloading the backup from iCloud: {1}", "matched"],
  ["web/native/errors.ts\t读写 iCloud 文件失败：{1}", "matched"],
  ["web/native/errors.ts\tCouldn't read or write the iCloud file: {1}", "matched"],
]);

const keptSeen = new Set<string>();

function hitsIn(file: string, texts: string[]): string[] {
  const name = relative(repoRoot, file);
  return texts.flatMap((text) => {
    const key = `${name}\t${text}`;
    if (kept.has(key)) {
      keptSeen.add(key);
      return [];
    }
    return platformWordsIn(text).map((word) => `${name}: ${word} in ${JSON.stringify(text)}`);
  });
}

describe("the other desktop system's words", () => {
  it("are found in interface texts, JSX and translated native texts, not in logs or comments", () => {
    const web = webTexts(
      "x.tsx",
      [
        'import { a } from "./Mac";',
        'const t = textTable({ zh: { a: "Mac 上的铃声" }, en: { a: (n: string) => `on ${n}, the Finder` } });',
        'console.error("[sync] iCloud 没有响应");',
        "deps.logError(\"[notif] the packaged .app\");",
        'const root = el.closest(".app");',
        'const unpackaged = "不在 .app 包里运行";',
        "const v = <p title={`x`}>Open System Settings</p>;",
        "// the iPhone edition",
      ].join("\n"),
    ).flatMap(platformWordsIn);
    expect(web.sort()).toEqual([".app", "Finder", "Mac", "System Settings"]);

    const native = nativeTexts(
      [
        '#include "platform/common/log.h"',
        "constexpr char kQuote = '\"';",
        "const int big = 1'000'000;",
        'log_line("icloud", "iCloud 列表");  // the menu bar',
        'auto raw = R"x(a "quoted" iPad)x";',
        'return lang::tr("菜单栏图标不存在", "Menu " "bar icon not found: " + std::to_string(n) + "!");',
        'return runtime.loc("未打包成 .app", std::string("Needs the ") + "packaged .app");',
        'record_error({"拉取", "Fetching from iCloud"}, error);',
        "return english ? Category{\"Done\", \"Snooze\"} : Category{\"完成\", \"暂缓 15 分钟\"};",
      ].join("\n"),
    );
    expect(native).toEqual([
      "菜单栏图标不存在Menu bar icon not found: !",
      "未打包成 .appNeeds the packaged .app",
      "拉取Fetching from iCloud",
      "DoneSnooze",
      "完成暂缓 15 分钟",
    ]);
    expect(native.flatMap(platformWordsIn)).toEqual(["menu bar", ".app", "iCloud"]);
  });

  it("appear in no text of the web side", () => {
    expect(webSources().flatMap((file) => hitsIn(file, webTexts(file, readFileSync(file, "utf8"))))).toEqual([]);
    // A kept text that is gone from the code leaves the list too.
    expect([...kept.keys()].filter((key) => !keptSeen.has(key))).toEqual([]);
  });

  it("appear in no translated native text", () => {
    expect(nativeSources().flatMap((file) => hitsIn(file, nativeTexts(readFileSync(file, "utf8"))))).toEqual([]);
  });
});
