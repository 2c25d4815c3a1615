import { defineConfig } from "vitest/config";

// The desktop host under Debian's WebKitWebDriver: the built host, server and pages, on Xvfb.
export default defineConfig({
  test: {
    root: "web/e2e-webkit",
    include: ["**/*.test.ts"],
    testTimeout: 90_000,
    hookTimeout: 30_000,
    fileParallelism: false,
  },
});
