// Long-run measure of the projection output: an animated preset under a
// running countdown, in headless Chromium against the real server.
//
//   npm run build && node bench/outputs/main-output.mjs [--minutes 5] [--sample 30]
//        [--slide countdown|song|none] [--hook 0] [--heap-diff 1]
//
// --heap-diff 1 also takes heap snapshots at start and end and lists what grew,
// by object kind, to tell the engine's compiled code from objects the page keeps.
// Prints the renderer's JS heap (after a forced collection) at start and end,
// React commits per second (counted through the devtools hook React calls on
// every commit) and layouts per second (the DevTools Performance metrics).
import { heapCensus, launchBrowser, liveState, numberOption, onReactCommit, openControlSocket, option, PlainFlags, printCensusGrowth, publish, startServer } from "../common.mjs";

const minutes = numberOption("minutes", 5);
const sampleSeconds = numberOption("sample", 30);
const slideArg = option("slide", "countdown");
const withHook = numberOption("hook", 1) !== 0;
const heapDiff = numberOption("heap-diff", 0) !== 0;

const countCommits = () => {
  window.__commits = 0;
  return () => (window.__commits += 1);
};

const slides = {
  countdown: { id: "cd", kind: "countdown", section: "countdown", label: "10:00", title: "Le culte commence dans", countdownSec: 600, text: { lines: [] } },
  song: { id: "s1", kind: "song", section: "verse", label: "Couplet 1", text: { lines: ["Tu es digne de louange", "Seigneur de toute la terre"] } },
};

const server = await startServer();
const browser = await launchBrowser(PlainFlags);
try {
  const control = await openControlSocket(browser, server.base);
  await publish(control, liveState({ program: slides[slideArg] ?? null, background: { type: "preset", id: "nebula" }, item: { id: "i", title: "Accueil", slides: [] } }));

  const page = await browser.newPage({ viewport: { width: 1920, height: 1080 } });
  if (withHook) await onReactCommit(page, countCommits);
  await page.goto(`${server.base}/output/main`);
  await page.waitForSelector('[data-background="preset-animated"] canvas');
  const cdp = await page.context().newCDPSession(page);
  await cdp.send("Performance.enable");

  const sample = async () => {
    await cdp.send("HeapProfiler.collectGarbage");
    const { metrics } = await cdp.send("Performance.getMetrics");
    const metric = (name) => metrics.find((m) => m.name === name)?.value ?? 0;
    return {
      at: Date.now(),
      heapMB: metric("JSHeapUsedSize") / 2 ** 20,
      layouts: metric("LayoutCount"),
      styles: metric("RecalcStyleCount"),
      commits: await page.evaluate(() => window.__commits ?? 0),
      shown: await page.evaluate(() => document.querySelector(".countdown-number")?.textContent),
    };
  };

  await page.waitForTimeout(3000); // entrances and font loading out of the way
  const censusBefore = heapDiff ? await heapCensus(cdp) : null;
  const first = await sample();
  let previous = first;
  console.log(`start: heap ${first.heapMB.toFixed(2)} MB, countdown ${first.shown}`);
  const end = first.at + minutes * 60_000;
  while (Date.now() < end) {
    await page.waitForTimeout(Math.min(sampleSeconds * 1000, end - Date.now()));
    const current = await sample();
    const seconds = (current.at - previous.at) / 1000;
    console.log(
      `t+${Math.round((current.at - first.at) / 1000)}s heap ${current.heapMB.toFixed(2)} MB, ` +
        `commits/s ${((current.commits - previous.commits) / seconds).toFixed(2)}, ` +
        `layouts/s ${((current.layouts - previous.layouts) / seconds).toFixed(2)}, ` +
        `style recalcs/s ${((current.styles - previous.styles) / seconds).toFixed(2)}, countdown ${current.shown}`,
    );
    previous = current;
  }
  const seconds = (previous.at - first.at) / 1000;
  const growth = ((previous.heapMB - first.heapMB) / first.heapMB) * 100;
  console.log(
    `summary over ${seconds.toFixed(0)} s: heap ${first.heapMB.toFixed(2)} → ${previous.heapMB.toFixed(2)} MB (${growth >= 0 ? "+" : ""}${growth.toFixed(1)} %), ` +
      `commits/s ${((previous.commits - first.commits) / seconds).toFixed(2)}, layouts/s ${((previous.layouts - first.layouts) / seconds).toFixed(2)}`,
  );
  if (censusBefore) {
    printCensusGrowth(censusBefore, await heapCensus(cdp));
  }
} finally {
  await browser.close();
  server.stop();
}
