import { beforeEach, describe, expect, it } from "vitest";
import { editDraftOf, type EditDraft } from "../format/edit";
import { item, thu, useStyle } from "../format/test-fixtures";
import { commitNewList, customInvalid, draftToSave, isCustomLead, leadValue, listChoices, saveBlock } from "./edit-form";
import { customLeadLabel } from "./texts";

const timed = item({ leadMin: 30 }, thu(15));
const draft = (fields: Partial<EditDraft> = {}): EditDraft => ({ ...editDraftOf(timed), ...fields });

describe("custom lead", () => {
  it.each([
    ["0", true],
    ["-5", true],
    ["1.5", true],
    ["abc", true],
    ["", true],
    ["   ", true],
    ["90", false],
    [" 45 ", false],
  ])("%j is invalid: %s", (text, invalid) => {
    expect(customInvalid(draft(), text)).toBe(invalid);
    expect(saveBlock(timed, draft(), text, false).blocked).toBe(invalid);
  });

  it("a closed custom field or an untimed draft is never invalid", () => {
    expect(customInvalid(draft(), null)).toBe(false);
    expect(customInvalid(draft({ time: "" }), "abc")).toBe(false);
  });

  it.each([
    ["zh", 90, "90 分", true],
    ["en12", 90, "90 min", true],
    ["en12", 120, "2 hr", false],
    ["zh", 180, "3 小时", true],
    ["en12", 180, "3 hr", true],
  ] as const)("%s: %i minutes reads %j (custom %s)", (style, value, label, custom) => {
    useStyle(style);
    expect(customLeadLabel(value)).toBe(label);
    expect(isCustomLead(value)).toBe(custom);
  });

  it("the open field's valid text is the lead; an invalid one keeps the draft's", () => {
    expect(leadValue(draft(), "90")).toBe(90);
    expect(leadValue(draft(), "x")).toBe(30);
  });
});

describe("saving", () => {
  it.each([
    ["a timed draft keeps its lead", {}, "45", 45],
    ["a note saves without a lead", { date: "", time: "" }, null, 0],
    ["a date-only draft saves without a lead", { time: "" }, null, 0],
  ])("%s", (_, fields, customText, lead) => {
    expect(draftToSave(draft(fields), customText).leadMin).toBe(lead);
  });

  it.each([
    ["an unreadable date", { date: "2026-3-5" }, ["date"]],
    ["an unreadable time", { time: "3pm" }, ["time"]],
    ["a time without its date", { date: "" }, ["date"]],
    ["a readable draft", {}, []],
    ["a cleared date and time", { date: "", time: "" }, []],
  ])("%s keeps Save %s", (_, fields, invalid) => {
    const block = saveBlock(timed, draft(fields), null, false);
    expect(block.invalid).toEqual(invalid);
    expect(block.blocked).toBe(invalid.length > 0);
  });

  it("Save is off while saving", () => {
    expect(saveBlock(timed, draft(), null, true).blocked).toBe(true);
  });
});

describe("new list", () => {
  beforeEach(() => useStyle("en12"));
  const names = ["Work", "Home"];

  it.each([
    ["a blank name", "   ", { ok: false, error: "List name can’t be empty" }],
    ["21 characters", "a".repeat(21), { ok: false, error: "List names can be up to 20 characters" }],
    ["an existing list in another case", "work", { ok: true, list: "Work" }],
    ["a new name, tag sign dropped", "#Garden ", { ok: true, list: "Garden" }],
  ])("%s", (_, text, expected) => {
    expect(commitNewList(text, names)).toEqual(expected);
  });

  it("a twenty-first list is refused, an existing one still chosen", () => {
    const full = Array.from({ length: 20 }, (_, i) => `L${i}`);
    expect(commitNewList("Garden", full)).toEqual({ ok: false, error: "You can have up to 20 lists" });
    expect(commitNewList("l3", full)).toEqual({ ok: true, list: "L3" });
  });

  it("the draft's list joins the choices when it is not among the names", () => {
    expect(listChoices(names, "Garden")).toEqual(["Work", "Home", "Garden"]);
    expect(listChoices(names, "home")).toEqual(names);
    expect(listChoices(names, null)).toEqual(names);
  });
});
