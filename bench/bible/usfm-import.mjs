// How long the 66 eng-web USFM book files take to import as one version.
//
//   node bench/bible/usfm-import.mjs [--runs 7] [--dist dist]
//
// 1. The merge alone in Node (decode, read, merge: readBibleBundle), built from
//    web/content with vite into a temp folder.
// 2. The whole import in headless Chromium against the real server: from the
//    file chooser's change to the version written and the button enabled again
//    (worker start, reading the files, parsing, the copy back, IndexedDB).
//    Needs the pages built into --dist (default dist/, or CORVELA_DIST).
import { mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { gunzipSync } from "node:zlib";
import { build } from "vite";
import { ascending, distDir, launchBrowser, numberOption, option, percentile, PlainFlags, repoRoot, startServer } from "../common.mjs";

const runs = numberOption("runs", 7);
const dist = resolve(option("dist", distDir));
const OtherBooks = /-(FRT|GLO|TOB|JDT|ESG|WIS|SIR|BAR|LJE|S3Y|SUS|BEL|1MA|2MA|1ES|MAN|PS2|3MA|2ES|4MA)eng/;

const folder = join(repoRoot, "testdata/bibles/usfm/eng-web");
const books = readdirSync(folder)
  .filter((name) => !OtherBooks.test(name))
  .sort()
  .map((name) => ({ name: name.replace(/\.gz$/, ""), bytes: gunzipSync(readFileSync(join(folder, name))) }));
const megabytes = books.reduce((sum, book) => sum + book.bytes.length, 0) / 1e6;

const show = (label, times) =>
  console.log(`${label}: median ${percentile(ascending(times), 50).toFixed(0)} ms, min ${Math.min(...times).toFixed(0)}, max ${Math.max(...times).toFixed(0)} (${times.length} runs)`);

const work = mkdtempSync(join(tmpdir(), "corvela-bench-bible-"));
try {
  console.log(`${books.length} USFM files, ${megabytes.toFixed(1)} MB`);

  // ---- 1. the merge in Node
  await build({
    configFile: false,
    logLevel: "warn",
    // Bundled whole: the temp folder has no node_modules to resolve fflate from.
    ssr: { noExternal: true },
    build: { ssr: join(repoRoot, "web/content/bible/bibleBundle.ts"), outDir: join(work, "lib"), emptyOutDir: true, rollupOptions: { output: { entryFileNames: "bibleBundle.mjs" } } },
  });
  const { readBibleBundle } = await import(join(work, "lib/bibleBundle.mjs"));
  const nodeTimes = [];
  for (let run = 0; run < runs + 1; run++) {
    const start = performance.now();
    const { versions } = readBibleBundle(books, { code: "WEB", lang: "en" });
    const elapsed = performance.now() - start;
    if (versions.length !== 1) throw new Error("expected one version");
    if (run > 0) nodeTimes.push(elapsed); // the first run warms the engine up
  }
  show("Node, readBibleBundle", nodeTimes);

  // ---- 2. the whole import in the control room
  const paths = books.map(({ name, bytes }) => {
    const path = join(work, name);
    writeFileSync(path, bytes);
    return path;
  });
  const server = await startServer(dist);
  const browser = await launchBrowser(PlainFlags);
  try {
    const page = await browser.newPage({ viewport: { width: 1400, height: 900 } });
    page.on("dialog", (dialog) => void dialog.accept());
    await page.goto(`${server.base}/`);
    await page.waitForSelector('[data-testid="control-room"]');
    await page.click('[data-testid="open-settings"]');
    await page.waitForSelector('[data-testid="bible-install"]');
    await page.evaluate(() => {
      const marks = { chosenAt: 0, doneAt: 0 };
      window.benchMarks = marks;
      document.addEventListener("change", () => (marks.chosenAt = performance.now()), true);
      let wasRunning = false;
      new MutationObserver(() => {
        const running = document.querySelector('[data-testid="bible-choose"]')?.disabled === true;
        if (wasRunning && !running) marks.doneAt = performance.now();
        wasRunning = running;
      }).observe(document.body, { subtree: true, attributes: true, childList: true });
    });
    const pageTimes = [];
    for (let run = 0; run < runs; run++) {
      await page.fill('[data-testid="bible-code"]', "WEB");
      await page.selectOption('[data-testid="bible-lang"]', "en");
      await page.evaluate(() => (window.benchMarks.doneAt = 0));
      await page.setInputFiles('[data-testid="bible-file"]', paths);
      await page.waitForFunction(() => window.benchMarks.doneAt > 0);
      pageTimes.push(await page.evaluate(() => window.benchMarks.doneAt - window.benchMarks.chosenAt));
    }
    const details = await page.locator('[data-testid="bible-row"][data-code="WEB"] .cr-bibles-details').textContent();
    console.log(`installed: WEB ${details}`);
    show("Chromium, file chosen → version written", pageTimes);
  } finally {
    await browser.close();
    server.stop();
  }
} finally {
  rmSync(work, { recursive: true, force: true });
}
