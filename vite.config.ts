import { defineConfig } from "vite";
import react from "@vitejs/plugin-react";

// The pages live in web/; the build goes to dist/, which the host embeds and
// the local server serves from disk.
export default defineConfig({
  root: "web",
  publicDir: "public",
  base: "/",
  plugins: [react()],
  build: {
    outDir: "../dist",
    emptyOutDir: true,
    assetsDir: "assets",
  },
  server: { port: 5173, strictPort: true },
});
