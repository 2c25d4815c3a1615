import { defineConfig } from "vitest/config";

// The operator's flows in the desktop host's own engine (WebKitGTK), driven by
// WebKitWebDriver; one host at a time, since it always serves on port 8080.
export default defineConfig({
  test: {
    root: "web/e2e-webkit",
    include: ["**/*.test.ts"],
    testTimeout: 60_000,
    hookTimeout: 90_000,
    fileParallelism: false,
  },
});
