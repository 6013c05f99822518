// Texts of the split chip and its tooltip card.

import { textTable } from "../../locale";

export const splitTexts = textTable({
  zh: {
    chip: (n: number, when: string) => `${n} 条 · ${when}`,
    title: (n: number) => `已拆成 ${n} 条`,
    why: "拆成多条时不能在这里改时间，创建后在列表里逐条改",
    a11y: (n: number) => `将创建 ${n} 条，点按查看`,
    sep: " · ",
  },
  en: {
    chip: (n: number, when: string) => `${n} reminders · ${when}`,
    title: (n: number) => `Split into ${n} reminders`,
    why: "Times can’t be edited here when split. Edit each one in the list after creating.",
    a11y: (n: number) => `Creates ${n} reminders. Tap for details`,
    sep: " · ",
  },
});
