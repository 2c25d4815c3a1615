import { fileURLToPath } from "node:url";
import { defineConfig } from "vitest/config";

// The desktop host's benchmarks run as one Vitest file each: they drive the
// host through WebKitWebDriver with the flows' own session code.
export default defineConfig({
  test: {
    root: fileURLToPath(new URL(".", import.meta.url)),
    include: ["**/*.bench-run.ts"],
    testTimeout: 600_000,
    hookTimeout: 90_000,
    environment: "node",
  },
});
