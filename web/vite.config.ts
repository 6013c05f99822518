import { fileURLToPath } from "node:url";
import { defineConfig, type HtmlTagDescriptor, type Plugin } from "vite";

const applicationModule = fileURLToPath(new URL("./App.tsx", import.meta.url));

/**
 * The page names the application module, its chunks and its style sheet in its head, so WebKit
 * fetches and compiles them while the boot module waits on the host for the language and the
 * fonts. The boot still runs the module only once the language is set, and the style sheet
 * still applies only from then, after the theme's. Fetched only when imported, they took
 * 80-100 ms of the start, after that wait.
 */
function preloadApplication(): Plugin {
  return {
    name: "mirelo-preload-application",
    apply: "build",
    transformIndexHtml: {
      order: "post",
      handler(_html, context) {
        const chunks = Object.values(context.bundle ?? {}).flatMap((file) => (file.type === "chunk" ? [file] : []));
        const app = chunks.find((chunk) => chunk.facadeModuleId === applicationModule);
        if (app === undefined) throw new Error(`the build has no chunk for ${applicationModule}`);
        // The entry's own chunks are already in the head.
        const entries = chunks.filter((chunk) => chunk.isEntry);
        const present = new Set(entries.flatMap((chunk) => [chunk.fileName, ...chunk.imports]));
        const tags: HtmlTagDescriptor[] = [];
        for (const css of app.viteMetadata?.importedCss ?? []) {
          tags.push({ tag: "link", attrs: { rel: "preload", as: "style", crossorigin: true, href: `/${css}` }, injectTo: "head" });
        }
        for (const file of [app.fileName, ...app.imports]) {
          if (!present.has(file)) tags.push({ tag: "link", attrs: { rel: "modulepreload", crossorigin: true, href: `/${file}` }, injectTo: "head" });
        }
        return tags;
      },
    },
  };
}

// The bundle is embedded into the executable, so its files must be few and stable: the boot
// module, the shared runtime (React) preloaded by the page, the application module and one
// style sheet.
export default defineConfig({
  root: ".",
  base: "/",
  plugins: [preloadApplication()],
  build: {
    outDir: "dist",
    emptyOutDir: true,
    assetsInlineLimit: 0,
    sourcemap: false,
    target: "es2022",
    rolldownOptions: {
      output: {
        codeSplitting: {
          groups: [{ name: "runtime", test: /node_modules[\\/](react|react-dom|scheduler)[\\/]/ }],
        },
      },
    },
  },
  // A development build of the host loads the page from here (only from this address). The page
  // gets the embedded page's policy, with one more connection allowed: Vite's hot-reload socket
  // on this same port.
  server: {
    host: "127.0.0.1",
    port: 1420,
    strictPort: true,
    headers: {
      "Content-Security-Policy":
        "default-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data:; connect-src 'self' ws://127.0.0.1:1420",
    },
  },
});
