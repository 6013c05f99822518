import { fileURLToPath } from "node:url";
import { defineConfig } from "vitest/config";

// Benchmarks live outside web/, where bare imports find no node_modules of their own.
const fromHere = (name: string) => fileURLToPath(new URL(`./node_modules/${name}`, import.meta.url));

export default defineConfig({
  server: { fs: { allow: [".."] } },
  resolve: { alias: { react: fromHere("react"), "react-dom": fromHere("react-dom") } },
  test: {
    include: ["**/*.test.ts", "**/*.test.tsx"],
    exclude: ["node_modules/**", "dist/**", "e2e/**"],
    environment: "node",
    globals: false,
    // The property tests run hundreds of parses each; on a loaded machine the default 5 s cut
    // them off although nothing is wrong. Speed is measured in bench/, never by a timeout.
    testTimeout: 30_000,
    benchmark: { include: ["../bench/**/*.bench.ts", "../bench/**/*.bench.tsx"] },
  },
});
