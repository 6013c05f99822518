// Reading the number tokens of a Chinese line: ASCII digits or number characters up to 99.

import { zhDigits } from "./constants";

function digitValue(ch: string): number | null {
  const v = zhDigits[ch];
  return v === undefined || ch === "十" ? null : v;
}

/** The value of a number token, or null when it cannot be read (二三, hundreds, huge runs). */
export function parseZhNumber(token: string): number | null {
  if (/^[0-9]+$/.test(token)) {
    const value = Number(token);
    return Number.isSafeInteger(value) ? value : null;
  }
  const chars = [...token];
  if (chars.length === 0) return null;
  const ten = chars.indexOf("十");
  if (ten >= 0) {
    const before = chars.slice(0, ten);
    const rest = chars.slice(ten + 1);
    const secondTen = rest.indexOf("十");
    const after = secondTen >= 0 ? rest.slice(0, secondTen) : rest;
    if (before.length > 1 || after.length > 1) return null;
    const tens = before.length === 0 ? 1 : digitValue(before[0] as string);
    const units = after.length === 0 ? 0 : digitValue(after[0] as string);
    return tens === null || units === null ? null : tens * 10 + units;
  }
  return chars.length === 1 ? digitValue(chars[0] as string) : null;
}

/** The minutes of a minute word after "点"; an unreadable one counts as 0. */
export function zhMinutes(word: string): number {
  if (word === "半") return 30;
  if (word === "一刻") return 15;
  if (word === "三刻") return 45;
  if (word.endsWith("分")) return withoutLeadingZero(word.slice(0, -1));
  if (word === "") return 0;
  return withoutLeadingZero(word);
}

// "零五" is how five minutes past is said and written ("八点零五分"), not an unreadable pair.
function withoutLeadingZero(number: string): number {
  const chars = [...number];
  return parseZhNumber(chars.length > 1 && chars[0] === "零" ? chars.slice(1).join("") : number) ?? 0;
}
