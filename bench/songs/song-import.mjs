// How long a church's song library takes to import, and how long the control
// room's main thread is held meanwhile.
//
//   node bench/songs/song-import.mjs [--runs 3] [--count 1000] [--dist dist]
//
// Two sets, each made here from public-domain words: `count` OpenLyrics files
// chosen at once, and one VideoPsalm book of `count` songs. In headless
// Chromium against the real server, each run in a fresh profile: from the
// file chooser's change to the summary shown (worker start, reading, the
// copy back, the IndexedDB write), how long the page's own change handler
// took, and the longest main-thread task begun after the change, up to one
// second past the summary (PerformanceObserver "longtask": tasks over 50 ms
// only). The task that sets the files is the test driver's, so it is left
// out; the handler's share of it is the figure above.
// Needs the pages built into --dist (default dist/, or CORVELA_DIST).
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { ascending, distDir, launchBrowser, numberOption, option, percentile, PlainFlags, startServer } from "../common.mjs";

const runs = numberOption("runs", 3);
const count = numberOption("count", 1000);
const dist = resolve(option("dist", distDir));

const Verses = [
  ["Grand Dieu, nous te bénissons,", "Nous célébrons tes louanges !", "Éternel, nous t'exaltons,", "De l'aurore aux nuits étranges."],
  ["Ta bonté remplit l'univers,", "Ton amour est sans limites ;", "Tu soutiens, au sein des mers,", "Le flot qui jamais ne s'irrite."],
  ["Saint, saint, saint est l'Éternel,", "Le Dieu fort des armées célestes,", "Que sa gloire au plus haut du ciel", "Sur la terre aussi se manifeste."],
];

const xml = (text) => text.replace(/&/g, "&amp;").replace(/</g, "&lt;");

function openLyrics(n) {
  const verses = Verses.map((lines, at) => `<verse name="v${at + 1}"><lines>${lines.map((line) => xml(`${line} (${n})`)).join("<br/>")}</lines></verse>`).join("\n    ");
  return `<?xml version="1.0" encoding="UTF-8"?>
<song xmlns="http://openlyrics.info/namespace/2009/song" version="0.9">
  <properties>
    <titles><title>Cantique ${n}</title></titles>
    <authors><author type="words">Auteur ${n % 37}</author></authors>
    <verseOrder>v1 v2 v1 v3</verseOrder>
    <songbooks><songbook name="JEM" entry="${n}"/></songbooks>
  </properties>
  <lyrics>
    ${verses}
  </lyrics>
</song>
`;
}

// The book's own dialect: unquoted keys, line breaks inside the strings.
function videoPsalmBook(total) {
  const songs = [];
  for (let n = 1; n <= total; n++) {
    const verses = Verses.map((lines, at) => `{ID:${at + 1},Text:"${lines.map((line) => `${line} (${n})`).join("\n")}"}`).join(",");
    songs.push(`{ID:${n},Reference:"${n}",Text:"Cantique ${n}",Author:"Auteur ${n % 37}",Verses:[${verses}]}`);
  }
  return `{Guid:"bench",Text:"Recueil",Songs:[${songs.join(",")}]}`;
}

const show = (label, values, unit = "ms") =>
  console.log(`${label}: median ${percentile(ascending(values), 50).toFixed(0)} ${unit}, min ${Math.min(...values).toFixed(0)}, max ${Math.max(...values).toFixed(0)} (${values.length} runs)`);

const work = mkdtempSync(join(tmpdir(), "corvela-bench-songs-"));
const server = await startServer(dist);
const browser = await launchBrowser(PlainFlags);
try {
  const lyricsFiles = [];
  for (let n = 1; n <= count; n++) {
    const path = join(work, `cantique-${n}.xml`);
    writeFileSync(path, openLyrics(n));
    lyricsFiles.push(path);
  }
  const book = join(work, "recueil.json");
  writeFileSync(book, videoPsalmBook(count));

  for (const [label, files] of [
    [`${count} OpenLyrics files`, lyricsFiles],
    [`one VideoPsalm book of ${count} songs`, [book]],
  ]) {
    const times = [];
    const pauses = [];
    const handlers = [];
    let counts = "";
    for (let run = 0; run < runs; run++) {
      const context = await browser.newContext({ viewport: { width: 1600, height: 940 }, serviceWorkers: "block" });
      const page = await context.newPage();
      await page.goto(`${server.base}/`);
      await page.waitForSelector('[data-testid="control-room"]');
      await page.click('[data-testid="library-import"]');
      await page.waitForSelector('[data-testid="song-import"]');
      await page.evaluate(() => {
        const marks = { chosenAt: 0, doneAt: 0, longest: 0 };
        window.benchMarks = marks;
        document.addEventListener("change", () => (marks.chosenAt = performance.now()), true);
        window.addEventListener("change", () => (marks.handled = performance.now() - marks.chosenAt));
        new PerformanceObserver((list) => {
          for (const entry of list.getEntries()) if (marks.chosenAt > 0 && entry.startTime >= marks.chosenAt) marks.longest = Math.max(marks.longest, entry.duration);
        }).observe({ type: "longtask" });
        new MutationObserver(() => {
          if (marks.doneAt === 0 && document.querySelector('[data-testid="song-import-summary"]')) marks.doneAt = performance.now();
        }).observe(document.body, { subtree: true, childList: true });
      });
      await page.setInputFiles('[data-testid="song-import-input"]', files);
      await page.waitForFunction(() => window.benchMarks.doneAt > 0, undefined, { timeout: 120_000 });
      // The rest of the library list is drawn just after the summary.
      await page.waitForTimeout(1000);
      const marks = await page.evaluate(() => window.benchMarks);
      counts = await page.textContent('[data-testid="song-import-counts"]');
      times.push(marks.doneAt - marks.chosenAt);
      pauses.push(marks.longest);
      handlers.push(marks.handled);
      await context.close();
    }
    console.log(`${label}: ${counts}`);
    show(`  chosen → imported`, times);
    show(`  the choice's own handler (in the task that set the files)`, handlers);
    show(`  longest main-thread task over 50 ms after it, to 1 s past the summary (0: none)`, pauses);
  }
} finally {
  await browser.close();
  server.stop();
  rmSync(work, { recursive: true, force: true });
}
