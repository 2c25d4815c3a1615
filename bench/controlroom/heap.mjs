// The control room's JS heap over a long service: `next` after `next` through a
// 20-item playlist (the demo service and 15 pasted songs), going back to its
// start at the end, as a rehearsal looping the service would.
//
//   CORVELA_DIST=/tmp/dist-x node bench/controlroom/heap.mjs [--nexts 1000] [--gap 30] [--heap-diff 1]
//   node bench/controlroom/heap.mjs --minutes 180 [--every 3000] [--reading 15]
//
// Each next is a click on "Suivant" inside the page, `gap` ms apart so that
// transitions run. The heap is read with CDP after forced collections
// (HeapProfiler.collectGarbage, Runtime.getHeapUsage): once after 100 nexts of
// warm-up, then along the run; growth is against that first reading.
// --heap-diff 1 also lists what grew between the first and last reading, by
// object kind (heap snapshots), to tell the engine's compiled code from objects
// the page keeps.
// --minutes runs for that long instead, a next every `every` ms as in a long
// service, with an /output/main page open; both heaps are read every `reading`
// minutes against the reading after the warm-up.
import { heapAfterCollection, heapCensus, launchBrowser, markedSong, numberOption, openControlRoom, pasteSong, printCensusGrowth, startServer } from "../common.mjs";

const nexts = numberOption("nexts", 1000);
const gapMs = numberOption("gap", 30);
const heapDiff = numberOption("heap-diff", 0) !== 0;
const minutes = numberOption("minutes", 0);
const everyMs = numberOption("every", 3000);
const readingMinutes = numberOption("reading", 15);
const WarmUp = 100;

const server = await startServer();
const browser = await launchBrowser();
try {
  const control = await openControlRoom(browser, server.base);
  for (let s = 0; s < 15; s++) await pasteSong(control, markedSong(`Chant ${s + 1}`, 3, `C${s + 1}`));
  const rows = await control.locator('[data-testid="playlist-row"]').count();
  const slides = await control.evaluate(() => [...document.querySelectorAll('[data-testid="playlist-row"] .cr-row-detail')].map((e) => Number(e.textContent.match(/(\d+) diapo/)[1])).reduce((a, b) => a + b, 0));
  console.log(`playlist of ${rows} items, ${slides} slides` + (minutes > 0 ? "" : `; ${nexts} nexts, ${gapMs} ms apart`));
  const cdp = await control.context().newCDPSession(control);

  // Runs `count` nexts in the page; at the end of the playlist the first entry's first slide goes live again.
  const run = (count, gap = gapMs) =>
    control.evaluate(
      async ({ count, gapMs }) => {
        const pause = (ms) => new Promise((r) => setTimeout(r, ms));
        const caption = () => document.querySelector('[data-testid="program-caption"]')?.textContent;
        let restarts = 0;
        for (let i = 0; i < count; i++) {
          const before = caption();
          document.querySelector('[data-testid="transport-next"]').click();
          await pause(gapMs);
          if (caption() === before) {
            restarts += 1;
            document.querySelector('[data-testid="playlist-row"] .cr-row-main').click();
            await pause(gapMs);
            document.querySelector('[data-testid="slide-card-button"]').click();
            await pause(gapMs);
          }
        }
        return restarts;
      },
      { count, gapMs: gap },
    );

  let restarts = await run(WarmUp);
  await control.waitForTimeout(1000);
  if (minutes > 0) await timedRun(control, cdp, run);
  else {
    const base = await heapAfterCollection(cdp);
    const censusBefore = heapDiff ? await heapCensus(cdp) : null;
    console.log(`after ${WarmUp} nexts (warm-up): ${base.toFixed(2)} MB`);
    let done = WarmUp;
    let last = base;
    for (const step of [250, 500, 750, nexts].filter((s, i, all) => s > WarmUp && s <= nexts && all.indexOf(s) === i)) {
      restarts += await run(step - done);
      done = step;
      await control.waitForTimeout(1000);
      last = await heapAfterCollection(cdp);
      const growth = ((last - base) / base) * 100;
      console.log(`after ${done} nexts: ${last.toFixed(2)} MB (${growth >= 0 ? "+" : ""}${growth.toFixed(1)} %)`);
    }
    const growth = ((last - base) / base) * 100;
    console.log(`${restarts} returns to the start; heap ${base.toFixed(2)} → ${last.toFixed(2)} MB: ${Math.abs(growth) <= 10 ? "flat within 10 %" : "NOT flat within 10 %"} (${growth >= 0 ? "+" : ""}${growth.toFixed(1)} %)`);
    if (censusBefore) {
      const censusAfter = await heapCensus(cdp);
      printCensusGrowth(censusBefore, censusAfter);
      const sum = (census, code) => [...census].filter(([kind]) => kind.startsWith("code:") === code).reduce((total, [, { size }]) => total + size, 0);
      const grown = (code) => ((sum(censusAfter, code) - sum(censusBefore, code)) / 2 ** 20).toFixed(2);
      console.log(`growth in compiled code (code:*): ${grown(true)} MB; in everything else: ${grown(false)} MB`);
    }
  }
} finally {
  await browser.close();
  server.stop();
}

async function timedRun(control, cdp, run) {
  const output = await browser.newPage({ viewport: { width: 1920, height: 1080 } });
  await output.goto(`${server.base}/output/main`);
  await output.waitForSelector(".program-view");
  const outputCdp = await output.context().newCDPSession(output);
  await run(50, 200); // the output page's own warm-up
  const readings = async () => [await heapAfterCollection(cdp), await heapAfterCollection(outputCdp)];
  const percent = (now, base) => `${now >= base ? "+" : ""}${(((now - base) / base) * 100).toFixed(1)} %`;
  const [roomBase, outputBase] = await readings();
  const started = Date.now();
  console.log(`${minutes} min, a next every ${everyMs} ms; after the warm-up: control room ${roomBase.toFixed(2)} MB, /output/main ${outputBase.toFixed(2)} MB`);
  let nexts = 0;
  for (let reading = 1; reading * readingMinutes <= minutes; reading++) {
    while (Date.now() - started < reading * readingMinutes * 60_000) {
      await run(10, everyMs);
      nexts += 10;
    }
    const [room, out] = await readings();
    console.log(`after ${reading * readingMinutes} min, ${nexts} nexts: control room ${room.toFixed(2)} MB (${percent(room, roomBase)}), /output/main ${out.toFixed(2)} MB (${percent(out, outputBase)})`);
  }
}
