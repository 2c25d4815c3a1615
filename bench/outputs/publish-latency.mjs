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
import { awaitText, launchBrowser, liveState, numberOption, openControlSocket, openWatchedOutput, option, pause, publish, song, startServer, summary, textShownAt } from "../common.mjs";

const pageCounts = option("pages", "1,5,20").split(",").map(Number);
const publishes = numberOption("publishes", 200);
const preset = option("preset", "aurora");
const background = preset === "none" ? { type: "color", color: "#070912" } : { type: "preset", id: preset };

const server = await startServer();
const browser = await launchBrowser();
try {
  const control = await openControlSocket(browser, server.base);
  const pages = [];
  for (const count of pageCounts) {
    while (pages.length < count) pages.push(await openWatchedOutput(browser, server.base));
    await pause(2000);
    const every = [];
    const slowest = [];
    for (let n = 0; n < publishes; n++) {
      const wanted = `Repère ${count}-${n} ·`;
      await Promise.all(pages.map((page) => awaitText(page, wanted)));
      const slide = song(`p${count}-${n}`, [wanted, "Ligne de la diapositive"]);
      const startAt = await publish(control, liveState({ program: slide, background }));
      const hits = await Promise.all(pages.map((page) => textShownAt(page, 5)));
      const latencies = hits.map((at) => at - startAt);
      every.push(...latencies);
      slowest.push(Math.max(...latencies));
      // As between an operator's presses: the slide that left finishes its fade.
      await pause(150);
    }
    console.log(`${count} output page(s), ${publishes} publishes, preset ${preset}:`);
    console.log(`  publish → text in the DOM (every page): ${summary(every)}`);
    console.log(`  publish → text in the DOM (slowest page): ${summary(slowest)}`);
  }
} finally {
  await browser.close();
  server.stop();
}
