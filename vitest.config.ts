import { defineConfig } from "vitest/config";

// Unit tests sit beside the code as *.test.ts(x); browser flows are in web/e2e.
export default defineConfig({
  test: {
    root: "web",
    include: ["**/*.test.{ts,tsx}"],
    exclude: ["e2e/**", "node_modules/**"],
    environment: "node",
  },
});
