import { it } from "vitest";
import { parseChinese } from "/work/main/web/core/parse/zh/index";
import { parseEntry } from "/work/main/web/core/parse/entry";
import { readable } from "/work/main/web/core/parse/testing";
const now = new Date(2026, 2, 4, 10, 0, 0, 0);
const lines = (process.env.LINES ?? "").split("|");
it("probe", () => { for (const l of lines) process.stderr.write(JSON.stringify([l, readable(parseChinese(l, now))])+"\n"); });
