// A glyph for a task by its topic: the first category whose keyword occurs in the title wins,
// so the order below decides between titles that touch several topics ("Call mom" is a call
// before it is about family).

import type { IconName } from "./icon-table.generated";

export type CategoryIcon =
  | "phone"
  | "package"
  | "health"
  | "exercise"
  | "travel"
  | "shopping"
  | "study"
  | "work"
  | "growth"
  | "life"
  | "mood"
  | "important";

export const categoryOrder: readonly CategoryIcon[] = [
  "phone",
  "package",
  "health",
  "exercise",
  "travel",
  "shopping",
  "study",
  "work",
  "growth",
  "life",
  "mood",
  "important",
];

export const categoryIcons: Readonly<Record<CategoryIcon, IconName>> = {
  phone: "call-outline",
  package: "cube-outline",
  health: "bandage-outline",
  exercise: "walk-outline",
  travel: "airplane-outline",
  shopping: "cart-outline",
  study: "book-outline",
  work: "laptop-outline",
  growth: "leaf-outline",
  life: "cafe-outline",
  mood: "heart-outline",
  important: "star-outline",
};

export const fallbackIcon: IconName = "create-outline";

export interface CategoryKeywords {
  zh: readonly string[];
  en: readonly string[];
}

export const categoryKeywords: Readonly<Record<CategoryIcon, CategoryKeywords>> = {
  phone: {
    zh: ["打电话", "回电", "电话", "联系", "打给", "致电", "视频通话", "语音通话", "微信他", "微信她"],
    en: ["call", "call back", "phone", "ring", "text", "facetime", "contact", "voicemail"],
  },
  package: {
    zh: ["快递", "取件", "包裹", "外卖", "驿站", "取货", "收货", "寄件", "寄快递", "菜鸟"],
    en: ["package", "parcel", "delivery", "courier", "takeout", "take-out", "shipment", "ship", "fedex", "usps", "dhl", "mail"],
  },
  health: {
    zh: ["吃药", "买药", "维生素", "体检", "复诊", "挂号", "看医生", "医院", "打针", "疫苗", "量血压", "测血糖", "牙医", "洗牙"],
    en: [
      "pill",
      "medicine",
      "meds",
      "medication",
      "vitamin",
      "doctor",
      "dentist",
      "dental",
      "hospital",
      "clinic",
      "checkup",
      "check-up",
      "vaccine",
      "flu shot",
      "pharmacy",
      "prescription",
      "blood pressure",
      "insulin",
    ],
  },
  exercise: {
    zh: ["散步", "跑步", "健身", "游泳", "锻炼", "运动", "瑜伽", "打球", "骑车", "爬山", "拉伸", "遛狗"],
    en: [
      "walk",
      "running",
      "jog",
      "jogging",
      "gym",
      "workout",
      "work out",
      "exercise",
      "swim",
      "swimming",
      "yoga",
      "pilates",
      "bike",
      "cycling",
      "hike",
      "hiking",
      "stretch",
      "tennis",
      "basketball",
      "soccer",
    ],
  },
  travel: {
    zh: ["机票", "高铁", "火车", "酒店", "出发", "航班", "登机", "出差", "旅行", "旅游", "签证", "打车去机场", "值机"],
    en: ["flight", "plane", "airport", "train", "hotel", "boarding", "trip", "travel", "visa", "passport", "departure", "check-in"],
  },
  shopping: {
    zh: ["买", "采购", "超市", "下单", "购物", "囤", "逛街", "补货"],
    en: ["buy", "shop", "shopping", "grocery", "groceries", "order", "purchase", "supermarket", "restock", "mall"],
  },
  study: {
    zh: ["背单词", "看书", "读书", "上课", "作业", "复习", "学习", "练习题", "网课", "论文", "考试", "刷题"],
    en: [
      "study",
      "homework",
      "class",
      "lecture",
      "exam",
      "read",
      "reading",
      "vocabulary",
      "course",
      "thesis",
      "essay",
      "quiz",
      "assignment",
      "lesson",
      "flashcard",
    ],
  },
  work: {
    zh: ["会议", "开会", "讨论", "方案", "周报", "汇报", "评审", "面试", "客户", "需求", "上线", "发版", "提交", "对齐", "PR", "合同"],
    en: [
      "meeting",
      "standup",
      "stand-up",
      "sync",
      "report",
      "presentation",
      "slides",
      "deck",
      "review",
      "interview",
      "client",
      "customer",
      "deploy",
      "release",
      "submit",
      "pr",
      "contract",
      "proposal",
      "one-on-one",
      "1:1",
      "email",
    ],
  },
  growth: {
    zh: ["浇花", "打卡", "练琴", "冥想", "日记", "早起", "写作", "画画", "练字", "学吉他", "背诗"],
    en: [
      "water the plants",
      "water plants",
      "meditate",
      "meditation",
      "journal",
      "diary",
      "piano",
      "guitar",
      "practice",
      "writing",
      "drawing",
      "wake up early",
    ],
  },
  life: {
    zh: ["缴费", "水电", "洗衣", "打扫", "做饭", "倒垃圾", "交房租", "物业", "换水", "收衣服", "晾衣服", "洗车", "充话费", "燃气"],
    en: [
      "bill",
      "utilities",
      "rent",
      "laundry",
      "clean",
      "cleaning",
      "cook",
      "cooking",
      "trash",
      "garbage",
      "dishes",
      "vacuum",
      "car wash",
      "wash the car",
      "haircut",
    ],
  },
  mood: {
    zh: ["陪", "约", "生日", "纪念", "聚餐", "看电影", "约会", "家人", "爸妈", "妈妈", "爸爸", "朋友", "孩子", "送花"],
    en: [
      "birthday",
      "anniversary",
      "date",
      "party",
      "movie",
      "family",
      "mom",
      "dad",
      "parents",
      "friend",
      "kid",
      "son",
      "daughter",
      "wife",
      "husband",
      "gift",
      "flowers",
    ],
  },
  important: {
    zh: ["重要", "务必", "一定要", "千万", "紧急"],
    en: ["important", "urgent", "asap", "must"],
  },
};

// The syntax characters only: in a Unicode pattern any other escaped character is an error.
function escapeRegExp(text: string): string {
  return text.replace(/[.*+?^${}()|[\]\\/]/g, "\\$&");
}

// A "letter" here is a letter of the Latin alphabet (accents included): an English keyword
// written right against Chinese text, as in 给妈妈call一下, still counts as a whole word.
const wordChar = "[\\p{Script=Latin}\\p{Nd}]";

/** Whole words, case-insensitive, with an optional plural "s" or "es". */
export function keywordPattern(words: readonly string[]): RegExp {
  const alternatives = words.map(escapeRegExp).join("|");
  return new RegExp(`(?<!${wordChar})(?:${alternatives})(?:s|es)?(?!${wordChar})`, "iu");
}

const englishPatterns: ReadonlyMap<CategoryIcon, RegExp> = new Map(
  categoryOrder.map((category) => [category, keywordPattern(categoryKeywords[category].en)]),
);

export function categoryOf(title: string): CategoryIcon | null {
  const text = title.trim();
  if (text === "") return null;
  for (const category of categoryOrder) {
    if (categoryKeywords[category].zh.some((word) => text.includes(word))) return category;
    if (englishPatterns.get(category)?.test(text) === true) return category;
  }
  return null;
}

export function categoryIconOf(title: string): IconName {
  const category = categoryOf(title);
  return category === null ? fallbackIcon : categoryIcons[category];
}
