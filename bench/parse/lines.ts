// Generated entry lines for the parser benchmarks: English, Chinese, and Chinese lines with
// English in them. Each line is put together from everyday phrasings (clock times, dates,
// ranges, repeats, relative offsets, lead times, places, polite openings) in several word
// orders, and about one line in five is a plain title with no time at all. A fixed seed makes
// every run measure the same lines.

/** A small deterministic generator (LCG), so the corpus is the same on every run. */
export function seeded(seed: number): () => number {
  let s = seed >>> 0;
  return () => {
    s = (Math.imul(s, 1_664_525) + 1_013_904_223) >>> 0;
    return s / 2 ** 32;
  };
}

type Slot = readonly string[];

const en = {
  prefix: ["remind me to ", "don't forget to ", "set an alarm for ", "please ", "can you remind me to ", "I need to ", "reminder: "],
  task: [
    "call mom", "pay rent", "team standup", "dentist appointment", "buy milk and eggs", "review the Q3 report",
    "pick up the kids", "submit the expense report", "water the plants", "book flights to Tokyo", "renew passport",
    "send the invoice to ACME", "gym", "take out the trash", "birthday party for Anna", "read chapter 4",
    "email Sarah about the budget", "fix the leaking tap", "prepare slides for Monday's demo", "laundry",
    "lunch with Chris", "doctor", "car service", "feed the cat", "1:1 with my manager", "pay the 3 bills",
  ],
  time: [
    "at 3pm", "at 10:30", "at 7:45 am", "3pm", "at noon", "at midnight", "at 9", "around 5", "by 6pm",
    "at half past 4", "at quarter to 5", "in the morning", "tonight", "this evening", "in the afternoon",
    "at 18:30", "@ 8am", "after lunch", "at 5 o'clock", "at 9 tonight", "at 7 in the morning", "at 11.15",
  ],
  date: [
    "tomorrow", "today", "on friday", "next monday", "this weekend", "on March 3rd", "on 3/15", "on 2026-07-04",
    "Dec 31", "on the 15th", "next week", "in 3 days", "in two weeks", "on July 4th", "the day after tomorrow",
    "next month", "this thursday", "on Christmas", "by end of week", "on Sat", "tmrw", "June 2",
  ],
  range: ["from 2 to 4pm", "3-5pm", "between 1 and 3", "9am-11am", "from 10:00 to 11:30", "2pm till 3pm"],
  repeat: [
    "every day", "daily", "every monday", "every weekday", "every other week", "weekly on tuesdays",
    "every month on the 1st", "every 2 hours", "mon-fri", "every year", "every tue and thu", "each morning",
  ],
  relative: ["in 20 minutes", "in an hour", "in 2 hours", "in half an hour", "in 45 min", "in a couple of hours"],
  lead: ["remind me 10 minutes before", "15 min early", "1 hour before", "30 minutes ahead", "10 min in advance"],
  place: ["at Starbucks", "at the office", "at Green Park Cafe", "at 221B Baker Street", "in room 204", "at Mum's"],
};

const zh = {
  prefix: ["提醒我", "请帮我", "帮我定个", "记得", "别忘了", "麻烦提醒我"],
  task: [
    "开会", "去人民医院看病", "交报告", "给妈妈打电话", "买牛奶", "健身", "去火车站接人", "写周报", "交房租",
    "取快递", "还信用卡", "约牙医", "做饭", "遛狗", "复习英语", "去银行办卡", "参加婚礼", "洗衣服", "吃药",
  ],
  time: [
    "8点", "下午3点", "晚上8点半", "9:30", "上午10点一刻", "中午", "凌晨2点", "7点零五", "早上七点", "十点",
    "傍晚6点", "下午两点半", "20:00", "晚上九点三刻", "中午12点", "今晚10点",
  ],
  date: [
    "明天", "后天", "今天", "今晚", "明早", "大后天", "周五", "下周三", "这周末", "3月15号", "十二月三十一日",
    "3天后", "下个月5号", "星期六", "礼拜天", "2026年5月1日", "月底", "两周后",
  ],
  range: ["3点到5点", "下午2点至4点", "9:00-11:00", "上午十点到十二点"],
  repeat: ["每天", "每周一三五", "工作日", "每两周", "隔天", "每月15号", "周一到周五", "每周六", "每年", "每个工作日"],
  relative: ["10分钟后", "半小时后", "两个小时后", "一个半小时后", "20分钟之后"],
  lead: ["提前10分钟提醒我", "提前半小时", "提前1小时通知我", "提前一天"],
  place: ["在国家大剧院", "去星巴克", "在公司", "到人民广场", "在3号会议室"],
  tail: ["", "", "", "的闹钟", "，别忘了", "之前", "！"],
};

const mixedTask = [
  "call mom", "review PR #42", "team standup", "Zoom meeting", "交 weekly report", "和Tom吃饭", "给 Sarah 发 email",
  "iOS 发版", "看 NBA 决赛", "打 Uber 去机场", "买 iPhone 充电器", "KPI review",
];
const mixedEnTime = ["3pm", "at 10:30", "9am", "tomorrow at 5pm", "every monday", "in 2 hours"];

function one(rand: () => number, slot: Slot): string {
  return slot[Math.floor(rand() * slot.length)] as string;
}

function maybe(rand: () => number, p: number, slot: Slot): string | null {
  return rand() < p ? one(rand, slot) : null;
}

function joinEn(parts: (string | null)[]): string {
  return parts.filter((p): p is string => p !== null).join(" ").replace(/ ,/g, ",");
}

function englishLine(rand: () => number): string {
  const r = rand();
  const task = one(rand, en.task);
  const prefix = rand() < 0.3 ? one(rand, en.prefix) : "";
  if (r < 0.2) return prefix + task;
  if (r < 0.4) return prefix + joinEn([task, maybe(rand, 0.3, en.place), maybe(rand, 0.8, en.date), one(rand, en.time), maybe(rand, 0.25, en.lead)]);
  if (r < 0.5) return joinEn([one(rand, en.date), maybe(rand, 0.7, en.time), task]);
  if (r < 0.62) return prefix + joinEn([task, one(rand, en.repeat), maybe(rand, 0.6, en.time)]);
  if (r < 0.72) return prefix + joinEn([task, one(rand, en.relative)]);
  if (r < 0.82) return joinEn([task, maybe(rand, 0.6, en.date), one(rand, en.range), maybe(rand, 0.3, en.place)]);
  if (r < 0.92) return prefix + joinEn([task, one(rand, en.date)]);
  return joinEn([task, one(rand, en.time), one(rand, en.date), maybe(rand, 0.5, en.lead)]);
}

function chineseLine(rand: () => number): string {
  const r = rand();
  const task = one(rand, zh.task);
  const prefix = rand() < 0.3 ? one(rand, zh.prefix) : "";
  const tail = one(rand, zh.tail);
  const opt = (p: number, slot: Slot): string => maybe(rand, p, slot) ?? "";
  if (r < 0.2) return prefix + task;
  if (r < 0.42) return prefix + opt(0.8, zh.date) + one(rand, zh.time) + opt(0.3, zh.place) + task + tail;
  if (r < 0.55) return prefix + one(rand, zh.repeat) + opt(0.7, zh.time) + task;
  if (r < 0.65) return prefix + one(rand, zh.relative) + task;
  if (r < 0.75) return opt(0.6, zh.date) + one(rand, zh.range) + opt(0.3, zh.place) + task;
  if (r < 0.87) return opt(0.7, zh.date) + one(rand, zh.time) + task + "，" + one(rand, zh.lead);
  return task + one(rand, zh.date) + tail;
}

function mixedLine(rand: () => number): string {
  const r = rand();
  const task = one(rand, mixedTask);
  if (r < 0.15) return task;
  if (r < 0.45) return (maybe(rand, 0.7, zh.date) ?? "") + one(rand, zh.time) + " " + task;
  if (r < 0.6) return one(rand, zh.repeat) + " " + task + " " + one(rand, mixedEnTime);
  if (r < 0.75) return task + " " + one(rand, zh.date) + "前";
  if (r < 0.9) return one(rand, zh.prefix) + task + " " + one(rand, mixedEnTime);
  return one(rand, zh.task) + " " + one(rand, mixedEnTime);
}

export function englishLines(count: number, seed = 1): string[] {
  const rand = seeded(seed);
  return Array.from({ length: count }, () => englishLine(rand));
}

export function chineseLines(count: number, seed = 2): string[] {
  const rand = seeded(seed);
  return Array.from({ length: count }, () => chineseLine(rand));
}

export function mixedLines(count: number, seed = 3): string[] {
  const rand = seeded(seed);
  return Array.from({ length: count }, () => mixedLine(rand));
}
