// The root view. For now it shows the product name in the settled UI language.

import { textTable } from "./locale";

const texts = textTable({
  zh: { ready: "Mirelo 已就绪", language: "界面语言：中文" },
  en: { ready: "Mirelo is ready", language: "Interface language: English" },
});

export function App() {
  const t = texts();
  return (
    <main className="app">
      <h1>{t.ready}</h1>
      <p>{t.language}</p>
    </main>
  );
}
