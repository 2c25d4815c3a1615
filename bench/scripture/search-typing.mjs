// Bible search while typing, five full versions installed, in headless
// Chromium against the real server: for every keystroke, the time from the
// key to the result list of that text committed, and to the next frame.
//
//   npx vite build --outDir /tmp/dist-x && CORVELA_DIST=/tmp/dist-x node bench/scripture/search-typing.mjs [--rounds 3] [--delay 90]
//
// The five versions are the committed fixtures (LSG, KJV, OEB, RVR 1909, WEB),
// gunzipped and read by web/content/bible/bibleImport.ts in Node, then written to
// the page's IndexedDB before the control room loads them.
import { readdirSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { gunzipSync } from "node:zlib";
import { createServer as createViteServer } from "vite";
import { addBenchStyle, ascending, launchBrowser, numberOption, percentile, PlainFlags, repoRoot, startServer } from "../common.mjs";

const rounds = numberOption("rounds", 3);
const keyDelay = numberOption("delay", 90);

const bibleDir = join(repoRoot, "testdata/bibles");
const read = (path) => gunzipSync(readFileSync(join(bibleDir, path))).toString("utf8");

// ---------------------------------------------------------------- versions
const vite = await createViteServer({ configFile: false, root: repoRoot, logLevel: "error", server: { middlewareMode: true }, appType: "custom" });
const { importBibleSync } = await vite.ssrLoadModule("/web/content/bible/bibleImport.ts");
const { buildVerseIndex, searchByIndex, verseIndexBytes } = await vite.ssrLoadModule("/web/content/bible/verseIndex.ts");
const { countVerses } = await vite.ssrLoadModule("/web/content/model.ts");

const whole = (file, values) => importBibleSync(file.replace(/\.gz$/, ""), read(file), values).bible;
const usfm = readdirSync(join(bibleDir, "usfm/eng-web"))
  .sort()
  .filter((file) => /^(0[2-9]|[1-3]\d|40|[7-9]\d)-/.test(file));
const web = { ...importBibleSync(usfm[0].replace(/\.gz$/, ""), read(`usfm/eng-web/${usfm[0]}`)).bible, code: "WEB", name: "World English Bible", lang: "en" };
for (const file of usfm.slice(1)) Object.assign(web.books, importBibleSync(file.replace(/\.gz$/, ""), read(`usfm/eng-web/${file}`)).bible.books);
const versions = [
  whole("zefania/SF_2009-01-20_FRE_FREN_FRENCH_LOUIS_SEGOND.xml.gz", { code: "LSG", name: "Louis Segond 1910", lang: "fr" }),
  whole("zefania/SF_2009-01-23_ENG_KJV_KING_JAMES_VERSION.xml.gz", { code: "KJV", name: "King James Version", lang: "en" }),
  whole("osis/eng-gb-oeb.osis.xml.gz", { code: "OEB", name: "Open English Bible", lang: "en" }),
  whole("json-abbrev-chapters/es_rvr.json.gz", { code: "RVR", name: "Reina-Valera 1909", lang: "es" }),
  web,
];
const indexes = [];
const indexFigures = versions.map((version) => {
  const start = performance.now();
  const index = buildVerseIndex(version.books);
  indexes.push(index);
  return { code: version.code, verses: countVerses(version), buildMs: performance.now() - start, megabytes: verseIndexBytes(index) / 1e6 };
});
// The page's own search of a keystroke: every version's index, each capped at 60.
const typedPrefixes = (list) => list.flatMap((query) => Array.from({ length: query.length }, (_, at) => query.slice(0, at + 1))).filter((text) => text.trim().length >= 3);
const searchTimes = [];
for (let round = 0; round < 3; round++)
  for (const text of typedPrefixes(["berger", "l'éternel est mon berger", "shepherd", "amour prochain", "living water", "grâce paix", "jesus christ", "lumière du monde", "dios amor", "faith hope love"])) {
    const start = performance.now();
    for (const index of indexes) searchByIndex(index, text, 60);
    searchTimes.push(performance.now() - start);
  }
await vite.close();

// ---------------------------------------------------------------- page
const server = await startServer();
const browser = await launchBrowser([...PlainFlags, "--disable-background-networking", "--disable-component-update", "--enable-precise-memory-info"]);
const page = await browser.newPage({ viewport: { width: 1600, height: 940 } });
await addBenchStyle(page);
await page.addInitScript(() => {
  const keys = [];
  const longTasks = [];
  window.__bench = { keys, longTasks, loadedAt: performance.now() };
  new PerformanceObserver((list) => {
    for (const entry of list.getEntries()) longTasks.push({ at: entry.startTime, ms: entry.duration });
  }).observe({ type: "longtask", buffered: true });
  // Accented letters are typed without a key event (inserted text): their own input event is the start.
  let keyAt = null;
  const isField = (target) => target?.dataset?.testid === "bible-search-input";
  document.addEventListener("keydown", (event) => isField(event.target) && (keyAt = event.timeStamp), true);
  document.addEventListener(
    "input",
    (event) => {
      if (!isField(event.target)) return;
      const entry = { value: event.target.value, keyAt: keyAt ?? event.timeStamp, fieldFrame: null, shown: null, frame: null, complete: null };
      keyAt = null;
      keys.push(entry);
      requestAnimationFrame(() => (entry.fieldFrame = performance.now()));
    },
    true,
  );
  const seen = () => {
    const list = document.querySelector('[data-testid="bible-results"]');
    const query = list?.getAttribute("data-query");
    const now = performance.now();
    // Only the latest keystroke of that text: an earlier one was overtaken by the keys after it.
    for (let at = keys.length - 1; at >= 0; at--) {
      const entry = keys[at];
      if (entry.value !== query) continue;
      if (entry.shown === null) {
        entry.shown = now;
        requestAnimationFrame(() => (entry.frame = performance.now()));
      }
      if (entry.complete === null && !list.hasAttribute("data-pending")) entry.complete = now;
      break;
    }
  };
  new MutationObserver(seen).observe(document, { subtree: true, childList: true, attributes: true, attributeFilter: ["data-query", "data-pending"] });
});

await page.goto(server.base + "/");
await page.locator('[data-testid="control-room"]').waitFor();
// Install the five versions as the store does (one record per code), then load again.
for (const version of versions) {
  await page.evaluate(
    (record) =>
      new Promise((res, rej) => {
        const open = indexedDB.open("corvela");
        open.onsuccess = () => {
          const tx = open.result.transaction("bibles", "readwrite");
          tx.objectStore("bibles").put(record);
          tx.oncomplete = () => (open.result.close(), res());
          tx.onerror = () => rej(tx.error);
        };
        open.onerror = () => rej(open.error);
      }),
    version,
  );
}
await page.reload();
await page.locator('[data-testid="control-room"]').waitFor();
const readyAt = await page.evaluate(() => performance.now());
const cdp = await page.context().newCDPSession(page);
const heapNow = async () => (await cdp.send("HeapProfiler.collectGarbage"), await page.evaluate(() => performance.memory.usedJSHeapSize));
const heapAtReady = await heapNow();
await page.locator('[data-testid="tab-bible"]').click();
await page.locator('[data-testid="bible-view-search"]').click();
const field = page.locator('[data-testid="bible-search-input"]');
// The first search waits for the indexes the worker started building at load.
await field.fill("lumière");
await page.waitForFunction(() => document.querySelector('[data-testid="bible-results"]')?.getAttribute("data-query") === "lumière", null, { timeout: 60_000 });
const firstAnswerAt = await page.evaluate(() => performance.now());
const startupTasks = await page.evaluate(() => window.__bench.longTasks.slice());
const heap = await heapNow();

const queries = ["berger", "l'éternel est mon berger", "shepherd", "amour prochain", "living water", "grâce paix", "jesus christ", "lumière du monde", "dios amor", "faith hope love"];
await page.evaluate(() => (window.__bench.keys.length = 0));
const longTasksBefore = await page.evaluate(() => window.__bench.longTasks.length);
for (let round = 0; round < rounds; round++) {
  for (const query of queries) {
    await field.fill("");
    await page.waitForTimeout(150);
    await field.pressSequentially(query, { delay: keyDelay });
    await page.waitForTimeout(300);
  }
}
const keys = await page.evaluate(() => window.__bench.keys);
const typingTasks = (await page.evaluate(() => window.__bench.longTasks)).slice(longTasksBefore);

await browser.close();
server.stop();

// ---------------------------------------------------------------- report
const measured = keys.filter((entry) => entry.value.trim().length >= 3);
const answered = measured.filter((entry) => entry.shown !== null && entry.frame !== null);
const line = (label, values) => {
  const sorted = ascending(values);
  const at = (p) => percentile(sorted, p).toFixed(1).padStart(5);
  console.log(`${label.padEnd(34)} n=${String(values.length).padStart(4)}  p50 ${at(50)}  p95 ${at(95)}  p99 ${at(99)}  max ${Math.max(...values).toFixed(1).padStart(5)} ms`);
};

console.log("Word indexes (built in Node, same code as the worker):");
for (const figure of indexFigures) console.log(`  ${figure.code.padEnd(4)} ${String(figure.verses).padStart(6)} verses  build ${figure.buildMs.toFixed(0).padStart(4)} ms  ${figure.megabytes.toFixed(2)} MB`);
console.log(`  total ${indexFigures.reduce((s, f) => s + f.megabytes, 0).toFixed(1)} MB, ${indexFigures.reduce((s, f) => s + f.buildMs, 0).toFixed(0)} ms`);
line("search of the five indexes (Node)", searchTimes);
console.log(`Page: store ready at ${readyAt.toFixed(0)} ms after load; first answer (indexes built) ${(firstAnswerAt - readyAt).toFixed(0)} ms after ready`);
console.log(`  page JS heap after a collection: ${(heapAtReady / 1e6).toFixed(1)} MB when ready, ${(heap / 1e6).toFixed(1)} MB with the indexes (+${((heap - heapAtReady) / 1e6).toFixed(1)} MB)`);
console.log(`  long tasks on the page up to the first answer: ${startupTasks.map((task) => task.ms.toFixed(0)).join(", ") || "none"} ms`);
console.log(`Typing ${rounds} × ${queries.length} queries, a key every ${keyDelay} ms; keystrokes with ≥ 3 characters: ${measured.length}, answered before the next key: ${answered.length}`);
line("key → field painted (next frame)", keys.filter((entry) => entry.fieldFrame !== null).map((entry) => entry.fieldFrame - entry.keyAt));
line("key → results committed", answered.map((entry) => entry.shown - entry.keyAt));
line("key → results in a frame", answered.map((entry) => entry.frame - entry.keyAt));
line("key → every result row committed", answered.filter((entry) => entry.complete !== null).map((entry) => entry.complete - entry.keyAt));
console.log(`Long tasks (> 50 ms) on the page while typing: ${typingTasks.length}${typingTasks.length ? ` (${typingTasks.map((task) => task.ms.toFixed(0)).join(", ")} ms)` : ""}`);
