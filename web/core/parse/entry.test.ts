import { describe, it } from "vitest";
import { parseEntry } from "./entry";
import { at, expectFields, type Readable } from "./testing";

const wed10 = at(2026, 3, 4, 10);

describe("parseEntry chooses the parser", () => {
  it.each<[string, string, Partial<Readable>]>([
    ["a mixed line is read by the Chinese parser when it finds a day", "明天 meeting at 5pm", { title: "meeting at 5pm", fireAt: "2026-03-05 09:00", timeOfDay: null, confidence: "low", dateOnly: true }],
    ["an ideograph of Extension A counts as Chinese", "㐀明天", { fireAt: "2026-03-05 09:00", title: "㐀" }],
    ["a Chinese line with nothing datable falls back to English", "买牛奶 tomorrow", { title: "买牛奶", fireAt: "2026-03-05 09:00" }],
    ["English in capitals after Chinese is still read", "买牛奶 TOMORROW", { title: "买牛奶", fireAt: "2026-03-05 09:00" }],
    ["when neither parser finds anything the Chinese result stands", "买牛奶", { title: "买牛奶", confidence: "none", fireAt: null }],
    ["kana alone is not Chinese", "かいもの tomorrow", { fireAt: "2026-03-05 09:00" }],
    ["Hangul alone is not Chinese", "회의 tomorrow", { fireAt: "2026-03-05 09:00" }],
    ["full-width digits alone are not Chinese", "８ tomorrow", { fireAt: "2026-03-05 09:00" }],
    ["an English line", "call mom tomorrow at 5pm", { title: "call mom", fireAt: "2026-03-05 17:00" }],
    ["a blank line", "   ", { title: "", confidence: "none", fireAt: null }],
  ])("%s", (_name, line, expected) => expectFields(parseEntry(line, wed10), expected));
});
