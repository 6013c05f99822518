// The page's start-up, step by step; each step waits for the one before.

import { StrictMode } from "react";
import { createRoot, type Root } from "react-dom/client";
import { initLocale, type LocaleBootDeps } from "./boot-locale";
import { bootTelemetry } from "./boot-telemetry";
import { textTable } from "./locale";
import { settleFontFamilies } from "./ui/fonts";
import { currentColorScheme } from "./ui/layout/media";
import { decodeScenePicture, releaseScenePicture } from "./ui/scene/scene";
import { injectThemeStyle } from "./ui/theme";

const texts = textTable({
  zh: { missingRoot: "缺少 #root 挂载点" },
  en: { missingRoot: "Missing #root mount point" },
});

export async function boot(doc: Document = document, locale: Partial<LocaleBootDeps> = {}): Promise<Root> {
  injectThemeStyle(doc);
  decodeScenePicture(Date.now(), currentColorScheme());
  await Promise.all([initLocale({ setDocumentLanguage: (tag) => (doc.documentElement.lang = tag), ...locale }), settleFontFamilies(doc)]);
  await bootTelemetry();
  // Loaded only now, so that nothing of the application runs before the language is set.
  const { App } = await import("./App");
  if (globalThis.navigator?.webdriver === true) (await import("./automation")).installAutomationHook();
  const mount = doc.getElementById("root");
  if (mount === null) throw new Error(texts().missingRoot);
  const root = createRoot(mount);
  root.render(
    <StrictMode>
      <App />
    </StrictMode>,
  );
  // From its first frame on the wall holds its picture itself.
  if (typeof requestAnimationFrame === "function") requestAnimationFrame(() => requestAnimationFrame(releaseScenePicture));
  return root;
}
