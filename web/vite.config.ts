import { defineConfig } from "vite";

// The bundle is embedded into the executable, so file names must be stable and few:
// one entry module, the shared runtime chunk, the application chunk and one style sheet.
export default defineConfig({
  root: ".",
  base: "/",
  build: {
    outDir: "dist",
    emptyOutDir: true,
    assetsInlineLimit: 0,
    sourcemap: false,
    target: "es2022",
  },
  server: { port: 1420, strictPort: true },
});
