import { it } from "vitest";
import { readFileSync } from "node:fs";
import { setRegion } from "../../../locale";
import { at, readable } from "../testing";
import { parseEnglish } from "./index";
import { splitLine, splitMulti } from "../split";

it("probe", () => {
  const lines = readFileSync("/tmp/probe/lines.txt", "utf8").split("\n").filter((l) => l.trim() !== "");
  const now = at(2026, 5, 20, 10);
  const out: string[] = [];
  for (const raw of lines) {
    let line = raw;
    let n = now;
    if (line.startsWith("@")) { const [d, ...rest] = line.slice(1).split(" "); const [y,mo,da,h] = d!.split(/[-T:]/).map(Number); n = at(y!, mo!, da!, h ?? 10); line = rest.join(" "); }
    if (line.startsWith("GB ")) { setRegion("GB"); line = line.slice(3); } else setRegion(null);
    if (line.startsWith("SPLIT ")) { line = line.slice(6); out.push(`${JSON.stringify(line)} => ${JSON.stringify(splitLine(line))} :: ${JSON.stringify(splitMulti(line, n, () => {}).map(p=>[p.text, readable(p.parse).fireAt, p.parse.title]))}`); continue; }
    const r = readable(parseEnglish(line, n));
    out.push(`${JSON.stringify(line)} => ${JSON.stringify(r)}`);
  }
  console.log(out.join("\n"));
});
