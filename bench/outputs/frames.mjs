// Frame intervals of /output/main for each background preset, with one or
// several output pages open in the same browser (headless, no GPU, 1920 × 1080).
//
//   npx vite build --outDir /tmp/dist-x && CORVELA_DIST=/tmp/dist-x node bench/outputs/frames.mjs
//        [--pages 1] [--seconds 10] [--presets aurora,nebula,…] [--profile 1] [--slide song|countdown]
//        [--renderer "Some GPU"]
//
// Each page records the time between its animation frames; a frame the
// compositor could not draw in time shows as a long interval there.
// --profile 1 also records 3 s of Chromium's trace per preset and prints how
// busy each kind of thread was (ms per second, summed over the pages): the
// display compositor, which draws every page of the browser on one thread
// when there is no GPU, the pages' own threads and their workers.
// --renderer makes WebGL name that renderer to the pages, so that they take
// the path of a GPU-composited page on a machine without one (the draws then
// still cost the CPU).
import { ascending, launchBrowser, liveState, numberOption, openControlSocket, option, pause, percentile, publish, song, startServer } from "../common.mjs";

/** Busy time per thread name over a trace (top-level slices only), and the display compositor's draws. */
function threadLoad(trace) {
  const events = JSON.parse(trace.toString("utf8")).traceEvents;
  const names = new Map();
  for (const e of events) if (e.ph === "M" && e.name === "thread_name") names.set(`${e.pid}:${e.tid}`, e.args.name);
  const busy = new Map();
  const openUntil = new Map();
  const draws = [];
  let first = Infinity;
  let last = 0;
  for (const e of events.filter((e) => e.ph === "X" && e.dur).sort((a, b) => a.ts - b.ts)) {
    const thread = `${e.pid}:${e.tid}`;
    const name = names.get(thread) ?? "other";
    first = Math.min(first, e.ts);
    last = Math.max(last, e.ts + e.dur);
    if (name === "VizCompositorThread" && e.name === "Display::DrawAndSwap") draws.push(e.dur / 1000);
    if (e.ts >= (openUntil.get(thread) ?? 0)) {
      busy.set(name, (busy.get(name) ?? 0) + e.dur / 1000);
      openUntil.set(thread, e.ts + e.dur);
    }
  }
  const seconds = (last - first) / 1e6;
  const perSecond = (name) => (busy.get(name) ?? 0) / seconds;
  return {
    compositor: perSecond("VizCompositorThread"),
    draws: draws.length / seconds,
    drawMean: draws.reduce((a, b) => a + b, 0) / Math.max(1, draws.length),
    pageMain: perSecond("CrRendererMain"),
    pageCompositor: perSecond("Compositor"),
    workers: perSecond("DedicatedWorker thread"),
    raster: perSecond("ThreadPoolForegroundWorker"),
  };
}

const pageCount = numberOption("pages", 1);
const seconds = numberOption("seconds", 10);
const presets = option("presets", "aurora,nebula,dawn,ocean,ember,midnight,forest").split(",");
const profile = option("profile", "0") !== "0";
// The countdown shown before a service, whose ring moves on every second.
const countdown = { id: "cd", kind: "countdown", section: "countdown", label: "5:00", title: "Le culte commence dans", countdownSec: 300, text: { lines: [] } };
const slideKind = option("slide", "song");
const renderer = option("renderer", "");

/** A stand-in WebGL context that names `name` as its renderer. */
function nameRenderer(name) {
  const original = HTMLCanvasElement.prototype.getContext;
  HTMLCanvasElement.prototype.getContext = function (kind, ...rest) {
    if (kind !== "webgl") return original.call(this, kind, ...rest);
    return { RENDERER: 0x1f01, getExtension: (extension) => (extension === "WEBGL_debug_renderer_info" ? { UNMASKED_RENDERER_WEBGL: 0x9246 } : null), getParameter: () => name };
  };
}
if (slideKind !== "song" && slideKind !== "countdown") throw new Error(`--slide song ou countdown, pas ${slideKind}`);

const server = await startServer();
const browser = await launchBrowser();
try {
  const control = await openControlSocket(browser, server.base);
  const slide =
    slideKind === "countdown" ? countdown : song("s1", ["Tu es digne de louange", "Seigneur de toute la terre", "Ta grâce nous relève", "Ton nom est merveilleux"]);
  await publish(control, liveState({ program: slide, background: { type: "preset", id: presets[0] } }));
  const pages = [];
  for (let i = 0; i < pageCount; i++) {
    const page = await browser.newPage({ viewport: { width: 1920, height: 1080 } });
    if (renderer) await page.addInitScript(nameRenderer, renderer);
    await page.goto(`${server.base}/output/main`);
    await page.waitForSelector('[data-background="preset-animated"]');
    pages.push(page);
  }
  const compositing = await pages[0].evaluate(() => document.documentElement.dataset.compositing ?? "(not marked)");
  console.log(`${pageCount} page(s) of /output/main, compositing ${compositing}, ${seconds} s per preset, intervals between animation frames:`);
  for (const id of presets) {
    await publish(control, liveState({ program: slide, background: { type: "preset", id } }));
    // The background cross-fade (0.55 s) and any raster of the new layers out of the way.
    await pause(2000);
    const perPage = await Promise.all(
      pages.map((page) =>
        page.evaluate(
          (ms) =>
            new Promise((resolve) => {
              const intervals = [];
              let last = null;
              const end = performance.now() + ms;
              const step = (at) => {
                if (last !== null) intervals.push(at - last);
                last = at;
                if (at < end) requestAnimationFrame(step);
                else resolve(intervals);
              };
              requestAnimationFrame(step);
            }),
          seconds * 1000,
        ),
      ),
    );
    const all = ascending(perPage.flat());
    const worstPage = Math.max(...perPage.map((list) => percentile(ascending(list), 99)));
    const f = (v) => v.toFixed(1);
    console.log(
      `  ${id.padEnd(9)} frames ${String(all.length).padStart(5)}, p50 ${f(percentile(all, 50))} ms, p99 ${f(percentile(all, 99))} ms, ` +
        `max ${f(all.at(-1))} ms, worst page p99 ${f(worstPage)} ms, fps ${(all.length / seconds / pageCount).toFixed(1)}`,
    );
    if (profile) {
      await browser.startTracing(pages[0], { categories: ["toplevel", "viz", "cc"] });
      await pause(3000);
      const load = threadLoad(await browser.stopTracing());
      const ms = (v) => v.toFixed(0);
      console.log(
        `            display compositor ${ms(load.compositor)} ms/s (${load.draws.toFixed(0)} draws/s, ${load.drawMean.toFixed(2)} ms each); ` +
          `pages: main ${ms(load.pageMain)}, compositor ${ms(load.pageCompositor)}, workers ${ms(load.workers)}, raster ${ms(load.raster)} ms/s`,
      );
    }
  }
} finally {
  await browser.close();
  server.stop();
}
