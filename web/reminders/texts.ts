// The reminder module's own texts. The apostrophe of "Time’s up" is U+2019; the sound hints
// keep the plain one.

import { textTable } from "../locale";

export const reminderTexts = textTable({
  zh: { due: "到点了" },
  en: { due: "Time’s up" },
});

/** Titles are counted from three on: that many are written out, the rest are summarised. */
export const digestTexts = textTable({
  zh: {
    title: (n: number) => `今天有 ${n} 件事`,
    sep: "、",
    more: (n: number) => ` 等 ${n} 件`,
  },
  en: {
    title: (n: number) => (n === 1 ? "1 thing today" : `${n} things today`),
    sep: ", ",
    more: (n: number) => ` and ${n - 3} more`,
  },
});

export const soundTexts = textTable({
  zh: {
    defaultName: "系统默认",
    defaultHint: "手机自带的提醒声",
    starlightName: "星光",
    starlightHint: "上行的小钟声",
    morningName: "晨光",
    morningHint: "轻快的马林巴",
    dingdongName: "叮咚",
    dingdongHint: "两声门铃",
    rippleName: "涟漪",
    rippleHint: "最柔和，适合安静的场合",
    knockName: "轻敲",
    knockHint: "最醒目，适合不能错过的事",
  },
  en: {
    defaultName: "System Default",
    defaultHint: "Your phone's built-in alert sound",
    starlightName: "Starlight",
    starlightHint: "Rising little chimes",
    morningName: "Morning",
    morningHint: "Bright, bouncy marimba",
    dingdongName: "Ding Dong",
    dingdongHint: "Two doorbell tones",
    rippleName: "Ripple",
    rippleHint: "The softest, good for quiet places",
    knockName: "Knock",
    knockHint: "The most noticeable, for things you can't miss",
  },
});
