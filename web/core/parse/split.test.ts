import fc from "fast-check";
import { afterEach, describe, expect, it, vi } from "vitest";
import { set24HourClock, setLanguage, setRegion } from "../../locale";
import { logSplitFailure, splitLine, splitMulti, validateSplit } from "./split";
import { at, expectFieldRules, localText } from "./testing";

// 2026-05-20 is a Wednesday.
const wed10 = at(2026, 5, 20, 10);

const noError = (e: unknown) => {
  throw new Error(`unexpected split failure: ${String(e)}`);
};

afterEach(() => {
  setLanguage("zh");
  set24HourClock(null);
  setRegion(null);
  vi.restoreAllMocks();
});

describe("splitMulti", () => {
  const cases: Array<[line: string, pieces: string[], title: string | null]> = [
    ["明天和后天都要开会", ["明天要开会", "后天要开会"], "要开会"],
    ["明天下午3点和5点吃药", ["明天下午3点吃药", "明天下午5点吃药"], "吃药"],
    ["明天和后天下午3点和5点开会", ["明天下午3点开会", "明天下午5点开会", "后天下午3点开会", "后天下午5点开会"], "开会"],
    ["下周一和周三开会", ["下周一开会", "下周三开会"], "开会"],
    ["3月5号和6号交报告", ["3月5号交报告", "3月6号交报告"], "交报告"],
    ["今天明天都要跑步", ["今天要跑步", "明天要跑步"], "要跑步"],
    ["每天3点和5点吃药", ["每天3点和5点吃药"], null],
    ["3点到5点", ["3点到5点"], null],
    ["周一和周一", ["周一和周一"], null],
    ["3点和5点之间", ["3点和5点之间"], null],
    ["明天开会和后天吃饭", ["明天开会和后天吃饭"], null],
    ["明天和明日开会", ["明天和明日开会"], null],
    ["call mom at 3 and 5pm", ["call mom at 3pm", "call mom at 5pm"], "call mom"],
    ["gym Monday and Thursday", ["gym Monday", "gym Thursday"], "gym"],
    ["call next monday, tuesday and friday", ["call next monday", "call tuesday", "call friday"], "call"],
    ["call at 10:30 & 11:15", ["call at 10:30", "call at 11:15"], "call"],
    ["3 and 5pm", ["3 and 5pm"], null],
    ["call at 3 and 5", ["call at 3 and 5"], null],
    ["between 3 and 5pm", ["between 3 and 5pm"], null],
    ["call between 3pm and 5pm", ["call between 3pm and 5pm"], null],
    ["Monday and Tuesday's report", ["Monday and Tuesday's report"], null],
    ["every Monday and Friday", ["every Monday and Friday"], null],
    ["gym on mondays and tuesday", ["gym on mondays and tuesday"], null],
    ["call at 5 and 5pm", ["call at 5 and 5pm"], null],
    ["call at 1, 2, 3, 4, 5, 6, 7pm", ["1pm", "2pm", "3pm", "4pm", "5pm", "6pm", "7pm"].map((t) => `call at ${t}`), "call"],
    ["call at 1, 2, 3, 4, 5, 6, 7, 8pm", ["call at 1, 2, 3, 4, 5, 6, 7, 8pm"], null],
    ["", [""], null],
  ];
  it.each(cases)("%s", (line, pieces, title) => {
    const parts = splitMulti(line, wed10, noError);
    expect(parts.map((p) => p.text)).toEqual(pieces);
    if (title !== null) for (const p of parts) expect(p.parse.title).toBe(title);
  });

  it("orders days first, then times within each day", () => {
    const parts = splitMulti("明天和后天下午3点和5点开会", wed10, noError);
    expect(parts.map((p) => localText(p.parse.fireAt))).toEqual([
      "2026-05-21 15:00", "2026-05-21 17:00", "2026-05-22 15:00", "2026-05-22 17:00",
    ]);
  });

  it("falls back to one reminder and reports when splitting throws", () => {
    const onError = vi.fn();
    const parts = splitMulti("call mom at 3 and 5pm", wed10, onError, () => {
      throw new Error("boom");
    });
    expect(onError).toHaveBeenCalledOnce();
    expect(parts).toHaveLength(1);
    expect(parts[0]?.text).toBe("call mom at 3 and 5pm");
    expect(parts[0]?.parse.fireAt).not.toBeNull();
  });

  it("logs a failure under its own tag", () => {
    const spy = vi.spyOn(console, "error").mockImplementation(() => {});
    const error = new Error("boom");
    logSplitFailure(error);
    expect(spy).toHaveBeenCalledWith("[splitMulti] split failed, fell back to single parse", error);
  });
});

describe("splitLine and validateSplit", () => {
  it("sends lines with an ideograph to the Chinese splitter", () => {
    expect(splitLine("明天和后天 call")).toEqual(["明天 call", "后天 call"]);
    expect(splitLine("today and tomorrow 开会")).toEqual(["today and tomorrow 开会"]);
    expect(splitLine("today and tomorrow call")).toEqual(["today call", "tomorrow call"]);
  });

  const refused: Array<[why: string, pieces: string[]]> = [
    ["a single piece", ["call mom at 3pm"]],
    ["a piece without a date", ["call mom at 3pm", "call mom"]],
    ["a repeating piece", ["call mom at 3pm", "call mom every day at 5pm"]],
    ["titles that differ", ["call mom at 3pm", "call dad at 5pm"]],
    ["the same moment twice", ["call mom at 3pm", "call mom at 15:00"]],
  ];
  it.each(refused)("refuses %s", (_why, pieces) => {
    expect(validateSplit(pieces.join(" "), pieces, wed10)).toBeNull();
  });

  it("refuses a blank line", () => {
    expect(validateSplit("  ", ["call at 3pm", "call at 5pm"], wed10)).toBeNull();
  });
});

describe("splitting any line", () => {
  const vocabulary = [
    "明天", "后天", "今天", "下", "周一", "周三", "星期五", "3月", "5号", "6日", "下午", "晚上", "3点", "5点", "半", "和", "、",
    "以及", "都", "的", "之间", "每", "today", "tomorrow", "next", "monday", "friday", "at", "3", "5", "10:30", "pm", "am",
    "and", ",", "&", "between", "'s", "every", "call", "gym", " ",
  ];
  const line = fc
    .array(fc.oneof(fc.constantFrom(...vocabulary), fc.string({ unit: "grapheme", maxLength: 3 })), { maxLength: 30 })
    .map((p) => p.join(" "));
  const moment = fc.date({ min: new Date(2000, 0, 1), max: new Date(2090, 11, 31), noInvalidDate: true });

  it("never throws, never reports a failure, and every part keeps the parse rules", () => {
    fc.assert(
      fc.property(line, moment, (text, now) => {
        const parts = splitMulti(text, now, noError);
        expect(parts.length).toBeGreaterThanOrEqual(1);
        expect(parts.length).toBeLessThanOrEqual(7);
        for (const p of parts) expectFieldRules(p.parse, p.text);
        if (parts.length > 1) {
          expect(new Set(parts.map((p) => p.parse.title)).size).toBe(1);
          expect(new Set(parts.map((p) => p.parse.fireAt?.getTime())).size).toBe(parts.length);
          expect(parts.every((p) => p.parse.recurrence === null)).toBe(true);
        }
      }),
      { numRuns: 800 },
    );
  });
});
