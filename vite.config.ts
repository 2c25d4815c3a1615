import { defineConfig } from "vite";
import react from "@vitejs/plugin-react";
import { VitePWA } from "vite-plugin-pwa";

// The pages live in web/; the build goes to dist/, which the host embeds and
// the local server serves from disk.
//
// The service worker is generated; the manifest (web/public/manifest.webmanifest)
// and the registration script (web/public/registerSW.js) are our own files,
// so the plugin neither writes nor injects them.
export default defineConfig({
  root: "web",
  publicDir: "public",
  base: "/",
  plugins: [
    react(),
    VitePWA({
      strategies: "generateSW",
      filename: "sw.js",
      scope: "/",
      injectRegister: false,
      manifest: false,
      includeManifestIcons: false,
      workbox: {
        globPatterns: [
          "registerSW.js",
          "manifest.webmanifest",
          "index.html",
          "icon.svg",
          "icons/icon-192.png",
          "icons/icon-512.png",
          "assets/**/*.{js,css,woff2}",
        ],
        // Hashed names under assets/ are their own revision.
        dontCacheBustURLsMatching: /^assets\//,
        skipWaiting: true,
        clientsClaim: true,
        cleanupOutdatedCaches: true,
        navigateFallback: "/index.html",
        navigateFallbackDenylist: [/^\/api\//, /^\/ws/, /^\/media\//, /^\/download(\/|$)/],
        // One file: nothing to fetch beside sw.js when the worker installs.
        inlineWorkboxRuntime: true,
      },
    }),
  ],
  build: {
    outDir: "../dist",
    emptyOutDir: true,
    assetsDir: "assets",
  },
  server: { port: 5173, strictPort: true },
});
