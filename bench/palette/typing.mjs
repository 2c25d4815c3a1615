// Per-keystroke cost of the command palette over a library of 500 songs.
//
//   node bench/palette/typing.mjs [--songs 500] [--rounds 5]
//
// Pages from CORVELA_DIST (else dist/), the real server, Debian's Chromium.
// Two figures, for each prefix of a few typed words:
//  - filter: the palette's own grouping and scoring of every entry, in Node
//    (the modules loaded through Vite);
//  - keystroke: in the page, from the input event to the list laid out again
//    (filter, React render and commit, style and layout) in the keystroke's
//    own task.
// Paint is left out: headless Chromium without a GPU paints the blurred,
// animated page behind the palette in software, which says nothing of a real screen.
import { createServer as viteServer } from "vite";
import { ascending, launchBrowser, numberOption, percentile, PlainFlags, repoRoot, startServer } from "../common.mjs";
import { addToBrowserStore, songLibrary } from "./library.mjs";

const songCount = numberOption("songs", 500);
const rounds = numberOption("rounds", 5);
// What an operator types: a title, words of a lyric, an action, a background, a reference.
const queries = ["grace infinie", "seigneur tu es", "diapositive suivante", "fond aube", "jn 3:16"];

function prefixes() {
  return queries.flatMap((query) => Array.from({ length: query.length }, (_, at) => query.slice(0, at + 1)));
}

function summary(values) {
  const sorted = ascending(values);
  const at = (p) => percentile(sorted, p).toFixed(2);
  return `median ${at(50)} ms, p95 ${at(95)} ms, max ${sorted.at(-1).toFixed(2)} ms (${sorted.length} keystrokes)`;
}

async function nodeFilter(songs) {
  const vite = await viteServer({ root: repoRoot, logLevel: "silent", server: { middlewareMode: true, hmr: false }, appType: "custom", optimizeDeps: { noDiscovery: true } });
  try {
    const { paletteGroups } = await vite.ssrLoadModule("/web/ControlRoom/paletteEntries.ts");
    const { filterGroups } = await vite.ssrLoadModule("/web/ControlRoom/palette/paletteSearch.ts");
    const { demoBibles } = await vite.ssrLoadModule("/web/content/bible/demoBibles.ts");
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

async function pageKeystrokes(songs) {
  const server = await startServer();
  const browser = await launchBrowser(PlainFlags);
  try {
    const page = await browser.newPage({ viewport: { width: 1600, height: 940 } });
    await page.goto(`${server.base}/`);
    await page.waitForSelector('[data-testid="control-room"]');
    await addToBrowserStore(page, songs);
    await page.keyboard.press("Control+k");
    await page.waitForSelector('[data-testid="palette-input"]');
    // Every entry shown is in the list's model (aria-setsize); only the rows near the window are drawn.
    const shown = Number(await page.locator('[data-testid="palette-entry"]').first().getAttribute("aria-setsize"));
    const drawn = await page.locator('[data-testid="palette-entry"]').count();

    const times = await page.evaluate(
      async ({ typed, rounds }) => {
        const input = document.querySelector('[data-testid="palette-input"]');
        const list = document.querySelector('[data-testid="palette-list"]');
        const setValue = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set;
        const frame = () => new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
        const keystrokes = [];
        for (let round = 0; round < rounds; round++) {
          for (const query of typed) {
            await frame();
            const start = performance.now();
            setValue.call(input, query);
            input.dispatchEvent(new Event("input", { bubbles: true }));
            // React renders the discrete update in a microtask queued by the input handler, with
            // the list's layout effects; reading a size then lays the list out. That is the
            // keystroke's own task, before the browser may draw a frame.
            await new Promise((r) => queueMicrotask(r));
            void list.offsetHeight;
            keystrokes.push(performance.now() - start);
          }
        }
        const times = { keystrokes };
        setValue.call(input, "");
        input.dispatchEvent(new Event("input", { bubbles: true }));
        return times;
      },
      { typed: prefixes(), rounds },
    );

    return { times, shown, drawn };
  } finally {
    await browser.close();
    server.stop();
  }
}

const songs = songLibrary(songCount);
const filter = await nodeFilter(songs);
console.log(`library: ${songCount} songs (6 slides of 4 lines each)`);
console.log(`filter (Node): first grouping with text folding ${filter.openMs.toFixed(1)} ms; per keystroke ${summary(filter.times)}`);
const page = await pageKeystrokes(songs);
console.log(`palette open: ${page.shown} entries listed for the empty query, ${page.drawn} rows drawn`);
console.log(`keystroke in Chromium (filter + render + layout): ${summary(page.times.keystrokes)}`);
