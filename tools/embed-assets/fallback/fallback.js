// Stand-in page for builds made without the web bundle: it boots the language the same way the
// real page does, so the native side can be run and tested on its own.
const bridge = window.__MIRELO__;

function pickLanguage(tags) {
  const first = (tags || []).find((tag) => typeof tag === "string" && tag !== "");
  return first === undefined || first.toLowerCase().startsWith("zh") ? "zh" : "en";
}

async function boot() {
  let language = pickLanguage(navigator.languages);
  try {
    const answer = await bridge.invoke("ui_lang", {});
    if (answer === "zh" || answer === "en") language = answer;
  } catch (error) {
    console.log("[lang] ui_lang 调用失败，退回 navigator.languages", error);
  }
  document.documentElement.lang = language === "en" ? "en" : "zh-Hans";
  const note = document.createElement("p");
  note.textContent =
    language === "en" ? "This build does not include the user interface." : "此版本未包含用户界面。";
  document.getElementById("root").appendChild(note);
}

boot();
