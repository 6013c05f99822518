import fc from "fast-check";
import { describe, expect, it } from "vitest";
import { parseEntry } from "./entry";
import { parseEnglish } from "./en";
import { parseChinese } from "./zh";
import { at, expectFieldRules } from "./testing";

// Pieces the parser reacts to, so random lines reach deep into every step.
const vocabulary = [
  "明天", "后天", "今晚", "明早", "周", "星期", "礼拜", "下", "这个", "末", "每", "每个", "隔", "到", "至", "从",
  "之前", "前", "以前", "点", "半", "一刻", "分", "分钟", "小时", "个半", "秒", "后", "之后", "天", "月", "号", "日",
  "上午", "下午", "晚上", "凌晨", "中午", "夜里", "晚", "早", "的", "闹钟", "提醒", "提醒我", "帮我定个", "请",
  "提前", "通知我", "去", "在", "医院", "站", "路", "工作日", "十", "二十", "零", "两", "一", "三", "五", "七",
  ":", "：", "-", "～", "，", "。", " ", "、", "tomorrow", "at", "5pm", "every", "by", "\u3000", "😀",
];

const piece = fc.oneof(
  fc.constantFrom(...vocabulary),
  fc.integer({ min: 0, max: 99999 }).map(String),
  fc.string({ unit: "grapheme", maxLength: 4 }),
  fc.string({ unit: fc.constantFrom(..."零一二两三四五六七八九十0123456789点分天周"), maxLength: 8 }),
);
const line = fc.array(piece, { maxLength: 80 }).map((parts) => parts.join(""));
const moment = fc.date({ min: new Date(2000, 0, 1), max: new Date(2090, 11, 31), noInvalidDate: true });

describe("parsing any line", () => {
  it("never throws, leaves now alone and keeps every field rule", () => {
    fc.assert(
      fc.property(line, moment, (text, now) => {
        const before = now.getTime();
        for (const result of [parseEntry(text, now), parseChinese(text, now)]) expectFieldRules(result, text);
        expect(now.getTime()).toBe(before);
      }),
      { numRuns: 1500 },
    );
  });

  it("gives what asking both parsers in turn gives, though it skips the English one where it can find nothing", () => {
    const english = fc.constantFrom("TOMORROW", "Every Monday", "AT 5PM", "ſunday", "\u212Aey", "in 2h", "@9", "noon", "3/15");
    const mixed = fc.array(fc.oneof(piece, english), { maxLength: 20 }).map((parts) => parts.join(""));
    fc.assert(
      fc.property(fc.oneof(line, mixed), (text) => {
        const now = at(2026, 3, 4, 10);
        const chinese = parseChinese(text, now);
        const fallback = parseEnglish(text, now);
        const either = /[\u3400-\u9fff]/.test(text) && (chinese.confidence !== "none" || fallback.confidence === "none") ? chinese : fallback;
        expect(parseEntry(text, now)).toEqual(either);
      }),
      { numRuns: 1000 },
    );
  });

  it("answers the same for the same line and moment", () => {
    fc.assert(
      fc.property(line, (text) => {
        const now = at(2026, 3, 4, 10);
        expect(parseChinese(text, now)).toEqual(parseChinese(text, now));
      }),
      { numRuns: 200 },
    );
  });
});
