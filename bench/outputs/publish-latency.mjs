// From a state published on the relay to the new slide's text in the DOM of
// every /output/main page, with 1, 5 or 20 output pages open in one browser
// (headless, no GPU, 1920 × 1080, animated preset under the text).
//
//   npx vite build --outDir /tmp/dist-x && CORVELA_DIST=/tmp/dist-x node bench/outputs/publish-latency.mjs
//        [--pages 1,5,20] [--publishes 200] [--preset aurora]
//
// --preset none draws a plain colour instead, to tell the cost of the moving
// background from the rest.
// Both ends are read on the shared wall clock (performance.timeOrigin + now()):
// the start just before the control socket sends, the end in a MutationObserver
// on each output page when its DOM first holds the new slide's marker.
import { launchBrowser, startServer, summary } from "../controlroom/common.mjs";
import { liveState, openControlSocket, publish, song } from "./liveControl.mjs";

const args = process.argv.slice(2);
const option = (name, fallback) => {
  const at = args.indexOf(`--${name}`);
  return at >= 0 ? args[at + 1] : fallback;
};
const pageCounts = option("pages", "1,5,20").split(",").map(Number);
const publishes = Number(option("publishes", 200));
const preset = option("preset", "aurora");
const background = preset === "none" ? { type: "color", color: "#070912" } : { type: "preset", id: preset };

const server = await startServer();
const browser = await launchBrowser();
try {
  const control = await openControlSocket(browser, server.base);
  const pages = [];
  for (const count of pageCounts) {
    while (pages.length < count) {
      const page = await browser.newPage({ viewport: { width: 1920, height: 1080 } });
      await page.goto(`${server.base}/output/main`);
      await page.waitForSelector(".program-view");
      await page.evaluate(() => {
        window.__wanted = null;
        window.__hit = null;
        const check = () => {
          if (window.__wanted !== null && window.__hit === null && document.body.textContent.includes(window.__wanted)) {
            window.__hit = performance.timeOrigin + performance.now();
          }
        };
        new MutationObserver(check).observe(document.body, { childList: true, subtree: true, characterData: true });
      });
      pages.push(page);
    }
    await new Promise((r) => setTimeout(r, 2000));
    const every = [];
    const slowest = [];
    for (let n = 0; n < publishes; n++) {
      const wanted = `Repère ${count}-${n} ·`;
      await Promise.all(pages.map((page) => page.evaluate((text) => ((window.__wanted = text), (window.__hit = null)), wanted)));
      const slide = song(`p${count}-${n}`, [wanted, "Ligne de la diapositive"]);
      const startAt = await publish(control, liveState({ program: slide, background }));
      const hits = await Promise.all(
        pages.map(async (page) => {
          await page.waitForFunction(() => window.__hit !== null, undefined, { timeout: 10_000, polling: 5 });
          return page.evaluate(() => window.__hit);
        }),
      );
      const latencies = hits.map((at) => at - startAt);
      every.push(...latencies);
      slowest.push(Math.max(...latencies));
      // As between an operator's presses: the slide that left finishes its fade.
      await new Promise((r) => setTimeout(r, 150));
    }
    console.log(`${count} output page(s), ${publishes} publishes, preset ${preset}:`);
    console.log(`  publish → text in the DOM (every page): ${summary(every)}`);
    console.log(`  publish → text in the DOM (slowest page): ${summary(slowest)}`);
  }
} finally {
  await browser.close();
  server.stop();
}
