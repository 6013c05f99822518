import { describe, expect, it } from "vitest";
import { listPopQuota, listPopRows, type ListPopRow } from "./list-pop";

const row = {
  create: (name: string): ListPopRow => ({ kind: "create", name }),
  none: { kind: "none" } as ListPopRow,
  list: (name: string): ListPopRow => ({ kind: "list", name }),
};

describe("list picker rows", () => {
  const cases: { name: string; search: string; names: string[]; rows: ListPopRow[] }[] = [
    { name: "no search: none, then every list in order", search: "", names: ["生活", "工作"], rows: [row.none, row.list("生活"), row.list("工作")] },
    { name: "prefix matches before inner ones; no none row", search: "工", names: ["生活", "加工", "工作"], rows: [row.create("工"), row.list("工作"), row.list("加工")] },
    { name: "an existing name, any case, offers no create row", search: "WORK", names: ["Work", "Homework"], rows: [row.list("Work"), row.list("Homework")] },
    { name: "the typed name is normalised for the create row", search: "  ##Work   Trip ", names: [], rows: [row.create("Work Trip")] },
    { name: "a tagged existing name is not offered again", search: "#work", names: ["Work"], rows: [] },
    { name: "21 characters: too long to create", search: "a".repeat(21), names: ["b"], rows: [] },
    { name: "blank search counts as none", search: "   ", names: ["a"], rows: [row.none, row.list("a")] },
  ];
  it.each(cases)("$name", ({ search, names, rows }) => {
    expect(listPopRows(search, names)).toEqual(rows);
  });

  it("with twenty lists a new name is still offered; the store refuses it", () => {
    const names = Array.from({ length: 20 }, (_, i) => `list ${i}`);
    expect(listPopRows("new", names)[0]).toEqual(row.create("new"));
    expect(listPopQuota(names.length)).toBe("20 / 20");
  });
});
