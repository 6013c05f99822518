import { describe, expect, it } from "vitest";
import type { ListBarModel } from "../../core/list-tags";
import {
  chooseListBarOption,
  composerPreview,
  composerKeyAction,
  composerListBar,
  cycleIndex,
  knownLists,
  listBarOptions,
  resolveComposerInput,
  type ChosenList,
  type ComposerKeyAction,
} from "./model";

describe("knownLists", () => {
  it("adds names typed with the bar once, ignoring case", () => {
    expect(knownLists(["Work", "Home"], ["work", "Trip", "trip"])).toEqual(["Work", "Home", "Trip"]);
  });
});

describe("resolveComposerInput: the text sent and its list", () => {
  const known = ["Work", "Work trip", "Home"];
  const cases: { name: string; text: string; chosen: ChosenList; view: string | null; live: boolean; raw: string; list: string | null }[] = [
    { name: "no tag, no view: no list", text: "  call mom ", chosen: undefined, view: null, live: true, raw: "call mom", list: null },
    { name: "the view's list", text: "call mom", chosen: undefined, view: "Home", live: true, raw: "call mom", list: "Home" },
    { name: "a tag wins over the view", text: "plan #work trip tomorrow", chosen: undefined, view: "Home", live: true, raw: "plan tomorrow", list: "Work trip" },
    { name: "a tag at the end is still being typed", text: "plan #work", chosen: undefined, view: null, live: true, raw: "plan #work", list: null },
    { name: "on submit a tag at the end counts", text: "plan #work ", chosen: undefined, view: null, live: false, raw: "plan", list: "Work" },
    { name: "a chosen list wins over tags", text: "plan #home now", chosen: "Work", view: null, live: true, raw: "plan now", list: "Work" },
    { name: "choosing none wins over the view", text: "call mom", chosen: null, view: "Home", live: false, raw: "call mom", list: null },
    { name: "the last tag wins", text: "#work x #home y", chosen: undefined, view: null, live: true, raw: "x y", list: "Home" },
  ];
  it.each(cases)("$name", ({ text, chosen, view, live, raw, list }) => {
    expect(resolveComposerInput(text, known, chosen, view, live)).toEqual({ raw, list });
  });
});

describe("the list bar", () => {
  const history = ["gym", "run", "swim"].map((title) => ({ title, list: "Sport" }));
  const base = { pickerOpen: false, known: ["Work", "Homework", "Sport"], title: "", list: null, dismissed: false, history };
  it("is gone for an empty line and while the picker is open", () => {
    expect(composerListBar({ ...base, text: " " })).toBeNull();
    expect(composerListBar({ ...base, text: "x #wo", pickerOpen: true })).toBeNull();
  });
  it("completes a typed tag: matches first, then the offer to create", () => {
    const bar = composerListBar({ ...base, text: "x #wo" });
    expect(bar).toEqual({ kind: "hash", start: 2, matches: ["Work", "Homework"], create: "wo" });
    expect(listBarOptions(bar)).toEqual([
      { name: "Work", create: false },
      { name: "Homework", create: false },
      { name: "wo", create: true },
    ]);
  });
  it("suggests lists for a title until dismissed or a list is set", () => {
    expect(listBarOptions(composerListBar({ ...base, text: "Sport class", title: "Sport class" }))).toEqual([{ name: "Sport", create: false }]);
    expect(composerListBar({ ...base, text: "Sport class", title: "Sport class", dismissed: true })).toBeNull();
    expect(composerListBar({ ...base, text: "Sport class", title: "Sport class", list: "Work" })).toBeNull();
  });
});

describe("choosing a list-bar option", () => {
  const hash: ListBarModel = { kind: "hash", start: 5, matches: ["Work"], create: "Wor" };
  it("completes the tag and remembers a new name for this line", () => {
    expect(chooseListBarOption(hash, { name: "Wor", create: true }, "plan #Wor", ["Work"], [], "Home")).toEqual({
      text: "plan #Wor ",
      newNames: ["Wor"],
      chosen: undefined,
    });
    expect(chooseListBarOption(hash, { name: "Work", create: false }, "plan #wor", ["Work"], [], undefined).newNames).toEqual([]);
  });
  it("a suggestion chooses the list and leaves the text", () => {
    const suggest: ListBarModel = { kind: "suggest", names: ["Sport"] };
    expect(chooseListBarOption(suggest, { name: "Sport", create: false }, "gym", ["Sport"], [], undefined)).toEqual({
      text: "gym",
      newNames: [],
      chosen: "Sport",
    });
  });
});

describe("composer keys", () => {
  const key = (k: string, ctrl = false) => ({ key: k, ctrlKey: ctrl, metaKey: false });
  const cases: { name: string; key: string; ctrl?: boolean; bar: "hash" | "suggest" | null; options: number; action: ComposerKeyAction }[] = [
    { name: "Return submits", key: "Enter", bar: null, options: 0, action: "submit" },
    { name: "Ctrl+Return is the root's", key: "Enter", ctrl: true, bar: null, options: 0, action: null },
    { name: "Escape clears", key: "Escape", bar: null, options: 0, action: "clear" },
    { name: "Return on a # bar completes", key: "Enter", bar: "hash", options: 2, action: "choose" },
    { name: "Return on a suggest bar submits", key: "Enter", bar: "suggest", options: 1, action: "submit" },
    { name: "Tab takes a suggestion", key: "Tab", bar: "suggest", options: 1, action: "choose" },
    { name: "arrows move the highlight", key: "ArrowUp", bar: "hash", options: 2, action: "previous" },
    { name: "Escape on a bar dismisses, keeping the text", key: "Escape", bar: "hash", options: 1, action: "dismiss" },
    { name: "a bar without options takes nothing", key: "Tab", bar: "hash", options: 0, action: null },
    { name: "arrows without a bar belong to the root", key: "ArrowDown", bar: null, options: 0, action: null },
  ];
  it.each(cases)("$name", ({ key: k, ctrl, bar, options, action }) => {
    expect(composerKeyAction(key(k, ctrl), bar, options)).toBe(action);
  });
  it("the highlight wraps around", () => {
    expect([cycleIndex(2, 1, 3), cycleIndex(0, -1, 3), cycleIndex(0, 1, 0)]).toEqual([0, 2, 0]);
  });
});

describe("odd lines: nothing throws, nothing is lost, the preview says what it understood", () => {
  const now = new Date(2026, 2, 10, 9, 0).getTime();
  const cases: { name: string; text: string; kind: string }[] = [
    { name: "10,000 characters pasted", text: "备忘 note ".repeat(1250), kind: "note" },
    { name: "emoji and mixed scripts", text: "🎂 生日 party for Ömer 👨‍👩‍👧 tomorrow 8pm", kind: "time" },
    { name: "right-to-left text", text: "اتصل بأمي غدا", kind: "note" },
    { name: "a line of spaces only", text: "     ", kind: "empty" },
    { name: "lone surrogates", text: "\ud83d x \ude00", kind: "note" },
  ];
  it.each(cases)("$name", ({ text, kind }) => {
    const input = resolveComposerInput(text, ["Work"], undefined, null, true);
    expect(input.raw).toBe(text.trim());
    const preview = composerPreview(input.raw, now);
    expect(preview.chip.kind).toBe(kind);
  });
});
