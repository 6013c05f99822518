import { describe, expect, it } from "vitest";
import { parseZhNumber, zhMinutes } from "./number";
import { collapseNumberSpaces } from "./text";

describe("parseZhNumber", () => {
  it.each<[string, number | null]>([
    ["0", 0],
    ["007", 7],
    ["42", 42],
    ["99999999999999999999", null],
    ["十", 10],
    ["十五", 15],
    ["二十", 20],
    ["三十一", 31],
    ["九十九", 99],
    ["两", 2],
    ["仨", 3],
    ["零", 0],
    ["二三", null],
    ["一百", null],
    ["二十三四", null],
    ["十五十", 15],
    ["", null],
  ])("%s", (token, expected) => expect(parseZhNumber(token)).toBe(expected));
});

describe("zhMinutes", () => {
  it.each<[string, number]>([
    ["半", 30],
    ["一刻", 15],
    ["三刻", 45],
    ["整", 0],
    ["", 0],
    ["15分", 15],
    ["二三分", 0],
    ["零五", 5],
    ["零五分", 5],
    ["零分", 0],
    ["05", 5],
    ["四十", 40],
  ])("%s", (word, expected) => expect(zhMinutes(word)).toBe(expected));
});

describe("collapseNumberSpaces", () => {
  it.each<[string, string]>([
    ["明天 下午 3 点", "明天 下午3点"],
    ["3 点 半", "3点半"],
    ["每 3 天", "每3天"],
    ["10 分钟 后", "10分钟后"],
    ["买 3 个 苹果", "买 3个 苹果"],
    ["a 3", "a 3"],
    [" 3 ", " 3 "],
    ["3\t\u3000 5", "35"],
  ])("%s", (text, expected) => expect(collapseNumberSpaces(text)).toBe(expected));
});
