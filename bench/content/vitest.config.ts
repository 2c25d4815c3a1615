import { fileURLToPath } from "node:url";
import { defineConfig } from "vitest/config";

// The unit-test config roots Vitest at web/; benchmarks live beside it.
export default defineConfig({
  test: {
    root: fileURLToPath(new URL(".", import.meta.url)),
    benchmark: { include: ["**/*.bench.ts"] },
    environment: "node",
  },
});
