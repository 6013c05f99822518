// The page's font-family lists, as style variables the style sheets use: `--font-ui` for the
// body, `--font-ui-zh` for it in Chinese, `--font-brand` for the word mark and `--font-mono`.
//
// The Linux faces sit before the generic family. In English a Latin face must come before the
// CJK one, whose apostrophes and quotes are full width; in Chinese, Latin letters and digits stay
// in the CJK face so that a line reads in one face. The engine skips system-ui when fontconfig
// has no face of that name, so the common desktop faces follow it.
//
// WebKit asks fontconfig for each family of a list it has not found yet, once for every size and
// weight it draws, so each family a machine lacks (the Apple ones everywhere, the desktop ones on
// many) costs a lookup per size and weight: about 140 ms of the first layout on a machine with
// none of them. At start the host says which of the names it can draw with, and the lists leave
// out the others; since a missing family was skipped anyway, the face chosen stays the same.

import { invoke } from "../framework";
import { withTimeout } from "../sync/timeout";

const fontLists = {
  "--font-ui": ["-apple-system", "BlinkMacSystemFont", "PingFang SC", "Helvetica Neue", "system-ui", "Cantarell", "Noto Sans", "DejaVu Sans", "Noto Sans CJK SC", "sans-serif"],
  "--font-ui-zh": ["-apple-system", "BlinkMacSystemFont", "PingFang SC", "Helvetica Neue", "system-ui", "Noto Sans CJK SC", "sans-serif"],
  "--font-brand": ["Arial Rounded MT Bold", "-apple-system", "system-ui", "Cantarell", "Noto Sans", "sans-serif"],
  "--font-mono": ["ui-monospace", "DejaVu Sans Mono", "Noto Sans Mono", "monospace"],
} as const;

/** Generic families, which the engine resolves itself: always kept, never asked about. */
const generic = new Set(["serif", "sans-serif", "monospace", "cursive", "fantasy", "system-ui", "ui-serif", "ui-sans-serif", "ui-monospace", "ui-rounded", "emoji", "math", "fangsong"]);

/** The named families of every list, each once, in their first order. */
export const fontFamilyNames: readonly string[] = [...new Set(Object.values(fontLists).flat())].filter((name) => !generic.has(name));

/** How long the first render waits for the host's answer before it keeps the whole lists. */
export const fontAnswerMs = 300;

const cssName = (name: string): string => (/^-?[A-Za-z][A-Za-z0-9-]*$/.test(name) ? name : JSON.stringify(name));

/** The variables' rule; with `present`, the named families not in it are left out. */
export function fontStyleText(present: ReadonlySet<string> | null = null): string {
  const variables = Object.entries(fontLists).map(([variable, names]) => {
    const kept = names.filter((name) => present === null || generic.has(name) || present.has(name));
    return `${variable}: ${kept.map(cssName).join(", ")};`;
  });
  return `:root { ${variables.join(" ")} }`;
}

function presentNames(answer: unknown): ReadonlySet<string> | null {
  if (!Array.isArray(answer) || !answer.every((name) => typeof name === "string")) return null;
  return new Set(answer);
}

/**
 * Cuts the lists to the families the host can draw with, within `fontAnswerMs`; without a
 * usable answer in time the whole lists stay (the style the theme installed).
 */
export async function settleFontFamilies(
  doc: Document,
  ask: (families: readonly string[]) => Promise<unknown> = (families) => invoke("font_families", { families }),
): Promise<void> {
  try {
    const present = presentNames(await withTimeout(ask(fontFamilyNames), fontAnswerMs, "font_families"));
    if (present === null) return;
    const style = doc.createElement("style");
    style.textContent = fontStyleText(present);
    doc.head.appendChild(style);
  } catch {
    // The whole lists stay.
  }
}
