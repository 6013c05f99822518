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

/**
 * Set on the root element until the first frames are painted: the glass's blur then waits
 * (root/app.css). Painted on the CPU, the composer's backdrop blur took about 100 ms of the
 * first frame; it follows a frame or two later, under a tint that is nearly opaque.
 */
export const bootingAttribute = "data-booting";

/**
 * Once the root view is in `mount` and two frames have been drawn since (React commits some
 * frames after `render`), or after about two seconds of frames without it.
 */
function afterFirstFrames(mount: HTMLElement, then: () => void): void {
  if (typeof requestAnimationFrame !== "function") {
    then();
    return;
  }
  let waited = 0;
  let drawn = 0;
  const step = () => {
    waited += 1;
    if (mount.firstChild !== null || waited > 120) drawn += 1;
    if (drawn >= 2) then();
    else requestAnimationFrame(step);
  };
  requestAnimationFrame(step);
}

export async function boot(doc: Document = document, locale: Partial<LocaleBootDeps> = {}): Promise<Root> {
  doc.documentElement.setAttribute(bootingAttribute, "");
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
  afterFirstFrames(mount, () => {
    releaseScenePicture();
    doc.documentElement.removeAttribute(bootingAttribute);
  });
  return root;
}
