// From a "next" in the control room to the new slide's text in the DOM of
// /output/main, with several output pages of the same browser open, through the
// real server.
//
//   npx vite build --outDir /tmp/dist-x && CORVELA_DIST=/tmp/dist-x node bench/controlroom/next-latency.mjs
//        [--presses 240] [--outputs 5] [--songs 20] [--slides 13]
//
// The playlist is the demo service followed by `songs` pasted songs of `slides`
// slides each; the presses start on the first pasted song and cross from one
// song into the next as a service does.
// The control room has no key handler yet, so each press is a click on the
// "Suivant" transport button, dispatched inside the control page (element.click()).
// Both ends are read on the shared wall clock (performance.timeOrigin + now()):
// the start just before the click, the end in a MutationObserver on each output
// page when its DOM first holds the new slide's marker. (Animation frames are
// not timed: headless Chromium gives background pages none.)
import { launchBrowser, markedSong, openControlRoom, pasteSong, startServer, summary } from "./common.mjs";

const args = process.argv.slice(2);
const option = (name, fallback) => {
  const at = args.indexOf(`--${name}`);
  return at >= 0 ? Number(args[at + 1]) : fallback;
};
const presses = option("presses", 240);
const outputCount = option("outputs", 5);
const songs = option("songs", 20);
const slidesPerSong = option("slides", 13);
const Tag = "Repère";

const server = await startServer();
const browser = await launchBrowser();
try {
  if (songs * slidesPerSong < presses + 1) throw new Error(`${songs} × ${slidesPerSong} slides: fewer than ${presses + 1}`);
  const control = await openControlRoom(browser, server.base);
  for (let s = 0; s < songs; s++) await pasteSong(control, markedSong(`Mesure ${s + 1}`, slidesPerSong, Tag, s * slidesPerSong));
  const playlistLength = await control.locator('[data-testid="playlist-row"]').count();

  const outputs = [];
  for (let i = 0; i < outputCount; i++) {
    const page = await browser.newPage({ viewport: { width: 1920, height: 1080 } });
    await page.goto(`${server.base}/output/main`);
    await page.waitForSelector(".program-view");
    await page.evaluate(() => {
      const w = window;
      w.__wanted = null;
      w.__hit = null;
      const check = () => {
        if (w.__wanted !== null && w.__hit === null && document.body.textContent.includes(w.__wanted)) {
          w.__hit = performance.timeOrigin + performance.now();
        }
      };
      new MutationObserver(check).observe(document.body, { childList: true, subtree: true, characterData: true });
    });
    outputs.push(page);
  }

  // The first pasted song's first slide live, then each press shows the next marker.
  await control.locator('[data-testid="playlist-row"]').filter({ hasText: "Mesure 1" }).first().locator(".cr-row-main").click();
  await control.locator('[data-testid="slide-card-button"]').first().click();
  await Promise.all(outputs.map((page) => page.waitForFunction((text) => document.body.textContent.includes(text), `${Tag} 0 ·`)));
  await control.waitForTimeout(1000);

  const dom = [];
  const slowest = [];
  const crossing = [];
  const within = [];
  for (let n = 1; n <= presses; n++) {
    const wanted = `${Tag} ${n} ·`;
    await Promise.all(outputs.map((page) => page.evaluate((text) => ((window.__wanted = text), (window.__hit = null)), wanted)));
    const startAt = await control.evaluate(() => {
      const at = performance.timeOrigin + performance.now();
      document.querySelector('[data-testid="transport-next"]').click();
      return at;
    });
    const hits = await Promise.all(
      outputs.map(async (page) => {
        await page.waitForFunction(() => window.__hit !== null, undefined, { timeout: 10_000 });
        return page.evaluate(() => window.__hit);
      }),
    );
    const latencies = hits.map((hitAt) => hitAt - startAt);
    dom.push(...latencies);
    slowest.push(Math.max(...latencies));
    (n % slidesPerSong === 0 ? crossing : within).push(...latencies);
    // Let the transition of the slide that left finish, as between an operator's presses.
    await control.waitForTimeout(120);
  }
  console.log(`${presses} presses, ${outputCount} output pages, playlist of ${playlistLength} items (${songs} songs of ${slidesPerSong} slides after the demo)`);
  console.log(`click → text in the output DOM (every page): ${summary(dom)}`);
  console.log(`click → text in the output DOM (slowest page per press): ${summary(slowest)}`);
  console.log(`  presses within a song (every page): ${summary(within)}`);
  console.log(`  presses into the next song (every page): ${summary(crossing)}`);
} finally {
  await browser.close();
  server.stop();
}
