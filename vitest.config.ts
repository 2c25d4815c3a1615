import { defineConfig } from "vitest/config";

// Unit tests sit beside the code as *.test.ts(x); browser flows are in web/e2e,
// the desktop host's WebDriver flow in web/e2e-webkit.
export default defineConfig({
  test: {
    root: "web",
    include: ["**/*.test.{ts,tsx}"],
    exclude: ["e2e/**", "e2e-webkit/**", "node_modules/**"],
    environment: "node",
  },
});
