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
  server: { port: 1420, strictPort: true },
});
