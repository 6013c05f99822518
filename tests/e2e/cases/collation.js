// How the installed web engine sorts list names with the collation the sidebar uses. Chinese
// goes by pinyin (阿 a, 北 bei, 张 zhang, 中 zhong: by code point 中 would come first) and Latin
// letters alphabetically, case not deciding; the locale's own rules put Chinese ahead of Latin.
const names = ["中文", "banana", "张三", "阿姨", "Apple", "北京"];
const collator = new Intl.Collator("zh-Hans-CN");
return { sorted: [...names].sort(collator.compare), locale: collator.resolvedOptions().locale };
