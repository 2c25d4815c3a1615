import { defineConfig } from "vitest/config";

// Browser flows: the real server binary, the built pages, Debian's chromium.
export default defineConfig({
  test: {
    root: "web/e2e",
    include: ["**/*.test.ts"],
    testTimeout: 60_000,
    hookTimeout: 60_000,
    fileParallelism: false,
  },
});
