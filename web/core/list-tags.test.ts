import { describe, expect, it } from "vitest";
import { completeListTag, computeListBar, extractListTag, matchListQuery, suggestLists, titleBigrams, trailingListQuery } from "./list-tags";

describe("extractListTag", () => {
  const names = ["Work", "Work trip", "读书"];
  it.each<[string, boolean, { text: string; list: string | null }]>([
    ["plan #work trip tomorrow", false, { text: "plan tomorrow", list: "Work trip" }],
    ["plan #work", true, { text: "plan #work", list: null }],
    ["plan #work", false, { text: "plan", list: "Work" }],
    ["email #Workshop", false, { text: "email #Workshop", list: null }],
    ["看书＃读书，今晚", false, { text: "看书 ，今晚", list: "读书" }],
    ["#work a #读书 b", false, { text: "a b", list: "读书" }],
  ])("%j (live %s)", (text, live, expected) => {
    expect(extractListTag(text, names, { live })).toEqual(expected);
  });

  it("leaves the text alone without names", () => {
    expect(extractListTag("  a #b ", [], { live: false })).toEqual({ text: "  a #b ", list: null });
  });
});

describe("tag completion", () => {
  it.each([
    ["buy #gro", { query: "gro", start: 4 }],
    ["buy #", null],
    ["buy #gro ", null],
  ])("trailingListQuery(%j)", (text, expected) => {
    expect(trailingListQuery(text)).toEqual(expected);
  });

  it.each([
    ["wo", { matches: ["Work", "Homework"], create: "wo" }],
    ["work", { matches: ["Work", "Homework"], create: null }],
    ["zzz", { matches: [], create: "zzz" }],
  ])("matchListQuery(%j)", (query, expected) => {
    expect(matchListQuery(["Homework", "Work"], query)).toEqual(expected);
  });

  it("offers no new list once there are 20", () => {
    expect(matchListQuery(Array.from({ length: 20 }, (_, i) => `L${i}`), "zzz")).toBeNull();
  });

  it("completes a tag with one space after it", () => {
    expect(completeListTag("buy #gro", 4, "Groceries")).toBe("buy #Groceries ");
  });
});

describe("suggestions", () => {
  const history = [
    { title: "buy milk", list: "Shopping" },
    { title: "buy bread", list: "Shopping" },
    { title: "buy eggs", list: "Shopping" },
    { title: "fix bug", list: "Work" },
    { title: "fix build", list: "Work" },
  ];

  it("ignores white space, punctuation and symbols in bigrams", () => {
    expect([...titleBigrams("A b, c!")]).toEqual(["ab", "bc"]);
  });

  it("scores lists with at least three filed titles; a list with two is never scored", () => {
    expect(suggestLists("buy butter", history, ["Shopping", "Work"])).toEqual(["Shopping"]);
    expect(suggestLists("fix it", history, ["Shopping", "Work"])).toEqual([]);
  });

  it("suggests a list whose name is in the title at once", () => {
    expect(suggestLists("prepare work slides", history, ["Shopping", "Work"])).toEqual(["Work"]);
  });

  it("computeListBar: a tag being typed wins over suggestions, a chosen list hides them", () => {
    const input = { rawInput: "buy butter #sh", known: ["Shopping"], chosen: null, dismissed: false, title: "buy butter", history };
    expect(computeListBar(input)).toEqual({ kind: "hash", start: 11, matches: ["Shopping"], create: "sh" });
    expect(computeListBar({ ...input, rawInput: "buy butter" })).toEqual({ kind: "suggest", names: ["Shopping"] });
    expect(computeListBar({ ...input, rawInput: "buy butter", chosen: "Shopping" })).toBeNull();
  });
});
