import { defineConfig } from "vite";

// The bundle is embedded into the executable, so its files must be few and stable: the boot
// module, the shared runtime (React) preloaded by the page, the application module and one
// style sheet.
export default defineConfig({
  root: ".",
  base: "/",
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
