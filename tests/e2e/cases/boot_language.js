// The boot replaces the page's initial "zh-CN" with the UI language's tag.
const deadline = Date.now() + 15000;
while (document.documentElement.lang === "zh-CN" && Date.now() < deadline) {
  await new Promise((r) => setTimeout(r, 50));
}
return { documentLang: document.documentElement.lang, uiLang: await window.__MIRELO__.invoke("ui_lang", {}) };
