import { defineConfig } from "vitest/config";

export default defineConfig({
  server: { fs: { allow: [".."] } },
  test: {
    include: ["**/*.test.ts", "**/*.test.tsx"],
    exclude: ["node_modules/**", "dist/**", "e2e/**"],
    environment: "node",
    globals: false,
    // The property tests run hundreds of parses each; on a loaded machine the default 5 s cut
    // them off although nothing is wrong. Speed is measured in bench/, never by a timeout.
    testTimeout: 30_000,
    benchmark: { include: ["../bench/**/*.bench.ts"] },
  },
});
