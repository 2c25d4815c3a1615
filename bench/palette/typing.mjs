// Per-keystroke cost of the command palette over a library of 500 songs.
//
//   node bench/palette/typing.mjs [--songs 500] [--rounds 5]
//
// Pages from CORVELA_DIST (else dist/), the real server, Debian's Chromium.
// Two figures, for each prefix of a few typed words:
//  - filter: the palette's own grouping and scoring of every entry, in Node
//    (the modules loaded through Vite);
//  - keystroke: in the page, from the input event to the list laid out again
//    (React render and commit, cmdk's follow-up, style and layout) in the
//    keystroke's own task, and on to every matching row listed (the rows past
//    the first ones come in a transition).
// Paint is left out: headless Chromium without a GPU paints the blurred,
// animated page behind the palette in software, which says nothing of a real screen.
import { spawn } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { createServer as netServer } from "node:net";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { chromium } from "playwright-core";
import { createServer as viteServer } from "vite";

const args = process.argv.slice(2);
const option = (name, fallback) => {
  const at = args.indexOf(`--${name}`);
  return at >= 0 ? Number(args[at + 1]) : fallback;
};
const songCount = option("songs", 500);
const rounds = option("rounds", 5);
const repoRoot = resolve(import.meta.dirname, "../..");
const dist = process.env.CORVELA_DIST ? resolve(process.env.CORVELA_DIST) : join(repoRoot, "dist");
// What an operator types: a title, words of a lyric, an action, a background, a reference.
const queries = ["grace infinie", "seigneur tu es", "diapositive suivante", "fond aube", "jn 3:16"];

// A fixed pseudo-random library, so that every run measures the same one.
function library(count) {
  let seed = 12345;
  const random = () => ((seed = (seed * 1103515245 + 12345) % 2147483648) / 2147483648);
  const pick = (list) => list[Math.floor(random() * list.length)];
  const words = "grâce amour seigneur gloire louange paix joie lumière chemin vie cœur esprit saint roi ciel terre feu eau pain croix sang nom force espoir foi chant peuple nations éternel fidèle merveilleux puissant tu es mon rocher refuge berger ami sauveur".split(" ");
  const line = () => Array.from({ length: 5 + Math.floor(random() * 4) }, () => pick(words)).join(" ");
  const now = Date.now();
  return Array.from({ length: count }, (_, n) => ({
    id: `bench-${n}`,
    kind: "song",
    title: `${pick(words)} ${pick(words)} ${pick(words)}`.replace(/^./u, (c) => c.toUpperCase()),
    slides: Array.from({ length: 6 }, (_, s) => ({
      id: `bench-${n}-${s}`,
      kind: "song",
      section: s % 2 ? "chorus" : "verse",
      label: s % 2 ? "Refrain" : `Couplet ${s / 2 + 1}`,
      text: { lines: [line(), line(), line(), line()] },
    })),
    createdAt: now,
    updatedAt: now,
  }));
}

function prefixes() {
  return queries.flatMap((query) => Array.from({ length: query.length }, (_, at) => query.slice(0, at + 1)));
}

function summary(values) {
  const sorted = [...values].sort((a, b) => a - b);
  const at = (q) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
  return `median ${at(0.5).toFixed(2)} ms, p95 ${at(0.95).toFixed(2)} ms, max ${sorted.at(-1).toFixed(2)} ms (${sorted.length} keystrokes)`;
}

async function nodeFilter(songs) {
  const vite = await viteServer({ root: repoRoot, logLevel: "silent", server: { middlewareMode: true, hmr: false }, appType: "custom", optimizeDeps: { noDiscovery: true } });
  try {
    const { paletteGroups } = await vite.ssrLoadModule("/web/ControlRoom/paletteEntries.ts");
    const { filterGroups } = await vite.ssrLoadModule("/web/ControlRoom/paletteSearch.ts");
    const { demoBibles } = await vite.ssrLoadModule("/web/content/demoBibles.ts");
    const items = Object.fromEntries(songs.map((song) => [song.id, song]));
    // The first pass folds each item's text once, as opening the palette does.
    const opening = performance.now();
    paletteGroups(items, demoBibles, "");
    const openMs = performance.now() - opening;
    const times = [];
    for (let round = 0; round < rounds; round++) {
      for (const query of prefixes()) {
        const start = performance.now();
        filterGroups(paletteGroups(items, demoBibles, query), query);
        times.push(performance.now() - start);
      }
    }
    return { openMs, times };
  } finally {
    await vite.close();
  }
}

async function freePort() {
  return new Promise((res, rej) => {
    const s = netServer();
    s.once("error", rej);
    s.listen(0, "127.0.0.1", () => {
      const { port } = s.address();
      s.close(() => res(port));
    });
  });
}

async function pageKeystrokes(songs) {
  const dataDir = mkdtempSync(join(tmpdir(), "corvela-bench-"));
  const port = await freePort();
  const child = spawn(join(repoRoot, "build/server/corvela-server"), ["--port", String(port), "--bind", "127.0.0.1", "--static", dist, "--data", dataDir], { stdio: "ignore" });
  const base = `http://127.0.0.1:${port}`;
  const browser = await chromium.launch({ executablePath: process.env.CHROMIUM ?? "/usr/bin/chromium", headless: true, args: ["--disable-gpu", "--no-first-run"] });
  try {
    for (let i = 0; i < 200; i++) {
      if (await fetch(`${base}/api/info`).then((r) => r.ok, () => false)) break;
      await new Promise((r) => setTimeout(r, 50));
    }
    const page = await browser.newPage({ viewport: { width: 1600, height: 940 } });
    await page.goto(`${base}/`);
    await page.waitForSelector('[data-testid="control-room"]');
    // Straight into the browser store, beside the seeded demonstration items.
    await page.evaluate(
      (items) =>
        new Promise((res, rej) => {
          const open = indexedDB.open("corvela");
          open.onerror = () => rej(open.error);
          open.onsuccess = () => {
            const tx = open.result.transaction("items", "readwrite");
            for (const item of items) tx.objectStore("items").put(item);
            tx.oncomplete = () => res(undefined);
            tx.onerror = () => rej(tx.error);
          };
        }),
      songs,
    );
    await page.reload();
    await page.waitForSelector('[data-testid="control-room"]');
    await page.keyboard.press("Control+k");
    await page.waitForSelector('[data-testid="palette-input"]');
    await page.waitForFunction(() => !document.querySelector('[data-testid="palette-list"]')?.hasAttribute("data-pending"));
    const shown = await page.locator('[data-testid="palette-entry"]').count();

    const times = await page.evaluate(
      async ({ typed, rounds }) => {
        const input = document.querySelector('[data-testid="palette-input"]');
        const list = document.querySelector('[data-testid="palette-list"]');
        const setValue = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set;
        const frame = () => new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
        const settled = () =>
          new Promise((r) => {
            if (!list.hasAttribute("data-pending")) return r();
            const watch = new MutationObserver(() => list.hasAttribute("data-pending") || (watch.disconnect(), r()));
            watch.observe(list, { attributes: true, attributeFilter: ["data-pending"] });
          });
        const keystrokes = [];
        const complete = [];
        for (let round = 0; round < rounds; round++) {
          for (const query of typed) {
            await frame();
            const start = performance.now();
            setValue.call(input, query);
            input.dispatchEvent(new Event("input", { bubbles: true }));
            // React renders the discrete update in a microtask queued by the input handler, with
            // cmdk's follow-up in its layout effects; reading a size then lays the list out. That
            // is the keystroke's own task, before the browser may draw a frame.
            await new Promise((r) => queueMicrotask(r));
            void list.offsetHeight;
            keystrokes.push(performance.now() - start);
            // The rows below the first ones, drawn in a transition after it.
            await settled();
            void list.offsetHeight;
            complete.push(performance.now() - start);
          }
        }
        const times = { keystrokes, complete, listed: document.querySelectorAll('[data-testid="palette-entry"]').length };
        setValue.call(input, "");
        input.dispatchEvent(new Event("input", { bubbles: true }));
        return times;
      },
      { typed: prefixes(), rounds },
    );

    return { times, shown };
  } finally {
    await browser.close();
    child.kill("SIGTERM");
    rmSync(dataDir, { recursive: true, force: true });
  }
}

const songs = library(songCount);
const filter = await nodeFilter(songs);
console.log(`library: ${songCount} songs (6 slides of 4 lines each)`);
console.log(`filter (Node): first grouping with text folding ${filter.openMs.toFixed(1)} ms; per keystroke ${summary(filter.times)}`);
const page = await pageKeystrokes(songs);
console.log(`palette open: ${page.shown} entries listed for the empty query`);
console.log(`keystroke in Chromium (filter + render + layout of the rows drawn with it): ${summary(page.times.keystrokes)}`);
console.log(`keystroke → every matching row listed and laid out: ${summary(page.times.complete)}`);
