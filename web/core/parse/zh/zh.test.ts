import { describe, expect, it } from "vitest";
import { at, expectFields, type Readable } from "../testing";
import { parseChinese } from "./index";
import { takeZhLeadTime } from "./lead";

// 2026-03-04 is a Wednesday.
const wed10 = at(2026, 3, 4, 10);
const wed14 = at(2026, 3, 4, 14);
const wed21 = at(2026, 3, 4, 21);
const mon10 = at(2026, 3, 2, 10);
const thu21 = at(2026, 3, 5, 21);
const sat10 = at(2026, 3, 7, 10);
const sun10 = at(2026, 3, 8, 10);

type Case = [line: string, now: Date, expected: Partial<Readable>];

function table(cases: Case[]): void {
  it.each(cases)("%s", (line, now, expected) => expectFields(parseChinese(line, now), expected));
}

describe("whole lines", () => {
  table([
    ["明天下午3点开会", wed10, { title: "开会", fireAt: "2026-03-05 15:00", timeOfDay: { hour: 15, minute: 0 }, confidence: "high", dateOnly: false }],
    ["提醒我明早8点跑步", wed10, { title: "跑步", fireAt: "2026-03-05 08:00" }],
    ["今晚", wed10, { title: "今晚", fireAt: "2026-03-04 20:00", confidence: "high" }],
    ["明早", wed10, { title: "明早", fireAt: "2026-03-05 08:00" }],
    ["帮我定个明天8点的闹钟", wed10, { title: "闹钟", fireAt: "2026-03-05 08:00" }],
    ["设置闹钟明天7点", wed10, { title: "闹钟", fireAt: "2026-03-05 07:00" }],
    ["10分钟后的闹钟", wed10, { title: "闹钟", fireAt: "2026-03-04 10:10", timeOfDay: null, confidence: "high", dateOnly: false }],
    ["明天 下午 3 点 开会", wed10, { title: "开会", fireAt: "2026-03-05 15:00" }],
    ["买牛奶", wed10, { title: "买牛奶", fireAt: null, confidence: "none", dateOnly: false }],
    ["  ", wed10, { title: "", confidence: "none" }],
    ["", wed10, { title: "", confidence: "none" }],
    ["，开会。", wed10, { title: "开会" }],
    ["明天开会，提醒我", wed10, { title: "开会", dateOnly: true, confidence: "low" }],
    ["明天开会别忘了", wed10, { title: "开会" }],
    ["记得明天交房租", wed10, { title: "交房租", fireAt: "2026-03-05 09:00", dateOnly: true }],
    ["请帮我提醒一下，明天开会", wed10, { title: "开会" }],
    ["明天 开 会", wed10, { title: "开 会" }],
  ]);
});

describe("repeat rules", () => {
  table([
    ["周一到周五9点打卡", wed10, { title: "打卡", recurrence: { freq: "weekly", weekdays: [1, 2, 3, 4, 5] }, timeOfDay: { hour: 9, minute: 0 }, fireAt: null, confidence: "high" }],
    ["周五到周一健身", wed10, { recurrence: { freq: "weekly", weekdays: [1, 5, 6, 7] } }],
    ["每星期六至星期日每天跑步", wed10, { title: "跑步", recurrence: { freq: "weekly", weekdays: [6, 7] } }],
    ["每周一三五游泳", wed10, { title: "游泳", recurrence: { freq: "weekly", weekdays: [1, 3, 5] } }],
    ["每周二和周四、礼拜六上课", wed10, { title: "上课", recurrence: { freq: "weekly", weekdays: [2, 4, 6] } }],
    ["每周五一开会", wed10, { recurrence: { freq: "weekly", weekdays: [1, 5] } }],
    ["每周末打扫", wed10, { title: "打扫", recurrence: { freq: "weekly", weekdays: [6, 7] } }],
    ["工作日9点", wed10, { recurrence: { freq: "workday" }, timeOfDay: { hour: 9, minute: 0 } }],
    ["每个上班日每天打卡", wed10, { title: "打卡", recurrence: { freq: "workday" } }],
    ["写工作日报", wed10, { title: "写工作日报", recurrence: null, confidence: "none" }],
    ["工作日志", wed10, { recurrence: null }],
    ["每天", wed10, { title: "每天", recurrence: { freq: "daily" }, fireAt: null, confidence: "high", dateOnly: false }],
    ["每日吃药", wed10, { title: "吃药", recurrence: { freq: "daily" } }],
    ["每3天浇花", wed10, { title: "浇花", recurrence: { freq: "everyNDays", n: 3 } }],
    ["每1天", wed10, { title: "每1天", recurrence: null, confidence: "none" }],
    ["每周开例会", wed10, { title: "开例会", recurrence: { freq: "everyNDays", n: 7 } }],
    ["每两周理发", wed10, { title: "理发", recurrence: { freq: "everyNDays", n: 14 } }],
    ["每个星期", wed10, { recurrence: { freq: "everyNDays", n: 7 } }],
    ["每3个礼拜", wed10, { recurrence: { freq: "everyNDays", n: 21 } }],
    ["隔天", wed10, { recurrence: { freq: "everyNDays", n: 2 } }],
    ["每隔2天换水", wed10, { title: "换水", recurrence: { freq: "everyNDays", n: 3 } }],
    ["每月15号还信用卡", wed10, { title: "还信用卡", recurrence: { freq: "monthlyDay", day: 15 } }],
    ["每个月三十一日", wed10, { recurrence: { freq: "monthlyDay", day: 31 } }],
    ["每月32号", wed10, { recurrence: null }],
    ["每周一到周一", wed10, { recurrence: { freq: "weekly", weekdays: [1] }, title: "到周一" }],
    ["每天3月5号", wed10, { recurrence: { freq: "daily" }, fireAt: null, title: "每天3月5号" }],
  ]);
});

describe("relative offsets", () => {
  table([
    ["30秒后喝水", wed10, { title: "喝水", fireAt: "2026-03-04 10:00:30.000", timeOfDay: null }],
    ["十秒钟之后", wed10, { fireAt: "2026-03-04 10:00:10.000" }],
    ["10分钟后关火", wed10, { title: "关火", fireAt: "2026-03-04 10:10" }],
    ["10分后", wed10, { confidence: "none" }],
    ["2个半小时后", wed10, { fireAt: "2026-03-04 12:30" }],
    ["一刻钟后", wed10, { fireAt: "2026-03-04 10:15" }],
    ["半个小时后", wed10, { fireAt: "2026-03-04 10:30" }],
    ["3小时后", wed10, { fireAt: "2026-03-04 13:00" }],
    ["两个钟头之后", wed10, { fireAt: "2026-03-04 12:00" }],
    ["二三分钟后", wed10, { title: "二三分钟后", confidence: "none" }],
    ["明天10分钟后", wed10, { title: "明天", fireAt: "2026-03-04 10:10", dateOnly: false }],
    ["每天10分钟后", wed10, { recurrence: { freq: "daily" }, fireAt: "2026-03-04 10:10", timeOfDay: null }],
  ]);
});

describe("days", () => {
  table([
    ["后天", wed10, { fireAt: "2026-03-06 09:00", dateOnly: true, confidence: "low" }],
    ["大后天交作业", wed10, { title: "交作业", fireAt: "2026-03-07 09:00" }],
    ["明日", wed10, { fireAt: "2026-03-05 09:00" }],
    ["今日", wed10, { fireAt: "2026-03-04 09:00", dateOnly: true }],
    ["3天后复查", wed10, { title: "复查", fireAt: "2026-03-07 09:00", dateOnly: true }],
    ["周三", wed10, { fireAt: "2026-03-11 09:00" }],
    ["下周三", mon10, { fireAt: "2026-03-11 09:00" }],
    ["下下周一", wed10, { fireAt: "2026-03-16 09:00" }],
    ["这周五", wed10, { fireAt: "2026-03-06 09:00" }],
    ["本周日", wed10, { fireAt: "2026-03-08 09:00" }],
    ["星期天", wed10, { fireAt: "2026-03-08 09:00" }],
    ["礼拜5", wed10, { fireAt: "2026-03-06 09:00" }],
    ["周3次", wed10, { confidence: "none" }],
    ["周末", wed10, { fireAt: "2026-03-07 09:00", dateOnly: true }],
    ["下周末", wed10, { fireAt: "2026-03-14 09:00" }],
    ["下下个周末", wed10, { title: "下下个", fireAt: "2026-03-07 09:00" }],
    ["这个周末", sat10, { fireAt: "2026-03-08 09:00" }],
    ["3月5号", at(2026, 3, 5, 10), { fireAt: "2026-03-05 09:00", dateOnly: true, confidence: "low" }],
    ["3月5号", at(2026, 3, 6, 10), { fireAt: "2027-03-05 09:00" }],
    ["十二月三十一日", wed10, { fireAt: "2026-12-31 09:00" }],
    ["2027年3月5号", wed10, { title: "2027年", fireAt: "2026-03-05 09:00" }],
    ["13月5号", wed10, { confidence: "none" }],
    // Across the spring change of New York (8 March) and Berlin (29 March) the wall clock holds.
    ["明天8点", at(2026, 3, 7, 21), { fireAt: "2026-03-08 08:00" }],
    ["3天后", at(2026, 3, 27, 10), { fireAt: "2026-03-30 09:00" }],
    ["下周日晚上8点", at(2026, 10, 22, 10), { fireAt: "2026-11-01 20:00" }],
    ["每周3月5号交税", wed10, { recurrence: { freq: "everyNDays", n: 7 }, fireAt: null, title: "交税" }],
  ]);
});

describe("clock times", () => {
  table([
    ["8点", wed14, { fireAt: "2026-03-04 20:00", timeOfDay: { hour: 20, minute: 0 } }],
    ["8点", wed21, { fireAt: "2026-03-05 08:00", timeOfDay: { hour: 8, minute: 0 } }],
    ["明天8点", wed21, { fireAt: "2026-03-05 08:00" }],
    ["明天8点", wed14, { fireAt: "2026-03-05 08:00" }],
    ["今天8点", wed10, { fireAt: "2026-03-04 08:00", confidence: "high", dateOnly: false }],
    ["3点", wed10, { fireAt: "2026-03-04 15:00" }],
    ["下午3:30", wed10, { timeOfDay: { hour: 15, minute: 30 } }],
    ["9：05", wed10, { timeOfDay: { hour: 9, minute: 5 } }],
    ["25:00", wed10, { confidence: "none" }],
    ["3点半", wed10, { timeOfDay: { hour: 15, minute: 30 } }],
    ["3点一刻", wed10, { timeOfDay: { hour: 15, minute: 15 } }],
    ["三点三刻", wed10, { timeOfDay: { hour: 15, minute: 45 } }],
    ["8点05", wed10, { timeOfDay: { hour: 8, minute: 5 } }],
    ["八点零五", wed10, { timeOfDay: { hour: 8, minute: 5 } }],
    ["八点二十五", wed10, { timeOfDay: { hour: 8, minute: 25 } }],
    ["8点15分", wed10, { timeOfDay: { hour: 8, minute: 15 } }],
    ["8点整", wed10, { timeOfDay: { hour: 8, minute: 0 }, title: "8点整" }],
    ["8点15个人", wed10, { timeOfDay: { hour: 8, minute: 0 }, title: "15个人" }],
    ["8点二十五个人", wed10, { timeOfDay: { hour: 8, minute: 0 }, title: "二十五个人" }],
    ["八点零五分开会", wed10, { timeOfDay: { hour: 8, minute: 5 }, title: "开会" }],
    ["3点75分", wed10, { confidence: "none" }],
    ["凌晨12点", wed10, { timeOfDay: { hour: 0, minute: 0 } }],
    ["凌晨", wed10, { timeOfDay: { hour: 6, minute: 0 } }],
    ["中午1点", wed10, { timeOfDay: { hour: 13, minute: 0 } }],
    ["中午", wed10, { timeOfDay: { hour: 12, minute: 0 } }],
    ["傍晚", wed10, { timeOfDay: { hour: 18, minute: 0 } }],
    ["夜里2点", wed10, { timeOfDay: { hour: 2, minute: 0 } }],
    ["深夜11点", wed10, { timeOfDay: { hour: 23, minute: 0 } }],
    ["晚8点", wed10, { timeOfDay: { hour: 20, minute: 0 } }],
    ["晚上12点", wed10, { timeOfDay: { hour: 24, minute: 0 }, fireAt: "2026-03-05 00:00" }],
    ["24点", wed10, { timeOfDay: { hour: 24, minute: 0 } }],
    ["25点", wed10, { confidence: "none" }],
    ["早一点出门", wed10, { title: "早一点出门", confidence: "none" }],
    ["晚一点", wed10, { confidence: "none" }],
    ["八点档的剧", wed10, { confidence: "none" }],
    ["8点的课", wed10, { title: "8点的课", confidence: "none" }],
    ["晚上的课", wed10, { confidence: "none" }],
    ["8点的闹钟", wed10, { title: "闹钟", timeOfDay: { hour: 8, minute: 0 } }],
  ]);
});

describe("time ranges", () => {
  table([
    ["3点到5点开会", wed10, { title: "开会", timeOfDay: { hour: 15, minute: 0 }, durationMin: 120 }],
    ["3到5点开会", wed10, { title: "开会", timeOfDay: { hour: 15, minute: 0 }, durationMin: 120 }],
    ["从下午3至5点", wed10, { title: "从下午3至5点", timeOfDay: { hour: 15, minute: 0 }, durationMin: 120 }],
    ["从3点到5点之间开会", wed10, { title: "开会", durationMin: 120 }],
    ["9:00-10:30", wed14, { fireAt: "2026-03-04 21:00", durationMin: 90 }],
    ["9点到11点", wed10, { timeOfDay: { hour: 9, minute: 0 }, durationMin: 120 }],
    ["9点到2点", wed10, { timeOfDay: { hour: 9, minute: 0 }, durationMin: 300 }],
    ["上午9点到晚上8点", wed10, { durationMin: 660 }],
    ["晚上10点到凌晨2点", wed10, { timeOfDay: { hour: 22, minute: 0 }, durationMin: 240 }],
    ["3点到3点", wed10, { timeOfDay: { hour: 15, minute: 0 }, durationMin: 720 }],
    ["15点到15点", wed10, { timeOfDay: { hour: 15, minute: 0 }, durationMin: null, title: "到15点" }],
    ["3点～4点半", wed10, { durationMin: 90 }],
  ]);
});

describe("deadlines", () => {
  table([
    ["周五之前交报告", wed10, { title: "交报告", fireAt: "2026-03-05 20:00", confidence: "low", dateOnly: false }],
    ["周五前交报告", thu21, { fireAt: "2026-03-06 09:00", dateOnly: false }],
    ["明天以前", wed10, { fireAt: "2026-03-04 20:00", dateOnly: false }],
    ["明天前台", wed10, { title: "前台", fireAt: "2026-03-05 09:00", dateOnly: true }],
    ["前天的事", wed10, { confidence: "none" }],
    ["明天8点前", wed10, { fireAt: "2026-03-05 08:00", confidence: "high" }],
    ["周末前", wed10, { fireAt: "2026-03-06 20:00" }],
    ["3月6号前", wed10, { fireAt: "2026-03-05 20:00" }],
    ["周五之前提交报告", wed10, { title: "提交报告", fireAt: "2026-03-05 20:00", dateOnly: false }],
    ["明天以前提醒我", wed10, { title: "明天以前提醒我", fireAt: "2026-03-04 20:00", dateOnly: false }],
    ["周五前提交报告", wed10, { title: "前提交报告", fireAt: "2026-03-06 09:00", dateOnly: true }],
  ]);
});

describe("lead time", () => {
  table([
    ["明天9点开会，提前10分钟提醒我", wed10, { title: "开会", leadMin: 10 }],
    ["明天9点开会 提前半小时", wed10, { title: "开会", leadMin: 30 }],
    ["明天9点开会提前一刻钟通知我一下", wed10, { title: "开会", leadMin: 15 }],
    ["明天9点开会，提前1个半小时叫我", wed10, { title: "开会", leadMin: 90 }],
    ["明天9点开会，提前1小时30分喊我", wed10, { title: "开会", leadMin: 90 }],
    ["明天9点开会，提前两个钟头。", wed10, { title: "开会", leadMin: 120 }],
    ["明天9点提前10分钟到", wed10, { title: "提前10分钟到", leadMin: 0 }],
    ["明天9点开会，提前10分钟，通知大家", wed10, { leadMin: 0 }],
    ["明天9点，提前10分钟通知我们", wed10, { leadMin: 0 }],
    ["明天开会，提前10分钟提醒我", wed10, { leadMin: 0, dateOnly: true }],
    ["明天9点，提前0分钟", wed10, { leadMin: 0 }],
  ]);
});

describe("takeZhLeadTime", () => {
  it.each<[string, { text: string; leadMin: number }]>([
    ["开会，提前10分钟提醒我", { text: "开会", leadMin: 10 }],
    ["开会 提前1小时30分", { text: "开会", leadMin: 90 }],
    ["提前10分钟到", { text: "提前10分钟到", leadMin: 0 }],
    ["开会，提前二三分钟", { text: "开会，提前二三分钟", leadMin: 0 }],
  ])("%s", (text, expected) => expect(takeZhLeadTime(text)).toEqual(expected));
});

describe("places", () => {
  table([
    ["去人民医院看病", wed10, { place: "人民医院" }],
    ["在这家店买", wed10, { place: null }],
    ["明天3点去火车站接人", wed10, { title: "去火车站接人", place: "火车站" }],
    ["到首都机场", wed10, { place: "首都机场" }],
    ["在国家大剧院", wed10, { place: "国家大剧院" }],
    ["去中山路", wed10, { place: "中山路" }],
    ["过去医院", wed10, { place: null }],
    ["现在公园", wed10, { place: null }],
    ["去那个商场", wed10, { place: null }],
    ["去店", wed10, { place: null }],
    ["去星巴克店里拿咖啡", wed10, { place: "星巴克店" }],
    ["去北京大学（东门）", wed10, { place: null }],
    ["在中关村图书馆,还书", wed10, { place: "中关村图书馆" }],
    ["去医院的路上", wed10, { place: "医院" }],
    ["去医院病房", wed10, { place: null }],
  ]);
});

describe("days that would otherwise slide or vanish", () => {
  table([
    // A day past the end of its month is no date; it stays in the title.
    ["2月30号交税", wed10, { title: "2月30号交税", fireAt: null, confidence: "none" }],
    ["4月31号", wed10, { title: "4月31号", confidence: "none" }],
    ["2月29号", wed10, { fireAt: "2028-02-29 09:00", dateOnly: true }],
    // A deadline on today's date is today's item, not a moment gone nor a year ahead.
    ["今天之前交报告", wed10, { title: "交报告", fireAt: "2026-03-04 09:00", dateOnly: true, confidence: "low" }],
    ["3月4号前交报告", wed10, { title: "交报告", fireAt: "2026-03-04 09:00", dateOnly: true, confidence: "low" }],
    ["3月4号前交报告", at(2026, 3, 4, 8), { fireAt: "2026-03-04 09:00", dateOnly: true }],
    ["今天8点前", wed10, { fireAt: "2026-03-04 08:00", dateOnly: false }],
    // The weekend named on a Sunday is today.
    ["这周末大扫除", sun10, { title: "大扫除", fireAt: "2026-03-08 09:00", dateOnly: true }],
    ["周末", sun10, { fireAt: "2026-03-08 09:00", dateOnly: true }],
    ["周末", sat10, { fireAt: "2026-03-08 09:00" }],
    ["下周末", sun10, { fireAt: "2026-03-15 09:00" }],
  ]);
});
