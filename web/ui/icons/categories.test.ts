import { describe, expect, it } from "vitest";
import { categoryIconOf, categoryIcons, categoryOf, keywordPattern, type CategoryIcon } from "./categories";
import { hasIcon } from "./Icon";

describe("categoryOf", () => {
  it.each<[string, CategoryIcon | null, string]>([
    ["明天下午3点 开会", "work", "laptop-outline"],
    ["Call mom at 5", "phone", "call-outline"],
    ["Pick up packages", "package", "cube-outline"],
    ["Shipping label", null, "create-outline"],
    ["买菜", "shopping", "cart-outline"],
    ["提交PR", "work", "laptop-outline"],
    ["wake up early tomorrow", "growth", "leaf-outline"],
    ["Read chapter 3", "study", "book-outline"],
    ["", null, "create-outline"],
    ["   ", null, "create-outline"],
    ["Buy a textbook", "shopping", "cart-outline"],
    ["textbook", null, "create-outline"],
    ["Finish the PR review", "work", "laptop-outline"],
    ["print the tickets", null, "create-outline"],
    ["Brush up on 1:1 notes", "work", "laptop-outline"],
    ["Book the flu shot", "health", "bandage-outline"],
    ["Take out the trash", "life", "cafe-outline"],
    ["Buy some dishes", "shopping", "cart-outline"],
    ["Wash the dishes", "life", "cafe-outline"],
    ["CHECK-IN online", "travel", "airplane-outline"],
    ["Walk the dog", "exercise", "walk-outline"],
    ["Walks", "exercise", "walk-outline"],
    ["Classes", "study", "book-outline"],
    ["给妈妈call一下", "phone", "call-outline"],
    ["去驿站取件", "package", "cube-outline"],
    ["陪孩子", "mood", "heart-outline"],
    ["务必交表", "important", "star-outline"],
    ["Mother's birthday", "mood", "heart-outline"],
    ["Urgent!", "important", "star-outline"],
    ["café crème", null, "create-outline"],
  ])("%j", (title, category, icon) => {
    expect(categoryOf(title)).toBe(category);
    expect(categoryIconOf(title)).toBe(icon);
  });

  it("draws every category with an icon of the table", () => {
    for (const icon of Object.values(categoryIcons)) expect(hasIcon(icon)).toBe(true);
  });
});

describe("keywordPattern", () => {
  it.each<[string, boolean]>([
    ["a.b", true],
    ["axb", false],
    ["a.bs", true],
    ["a.bes", true],
    ["a.bed", false],
    ["(c+)", true],
    ["cc", false],
  ])("%j", (text, matches) => {
    expect(keywordPattern(["a.b", "(c+)"]).test(text)).toBe(matches);
  });
});
