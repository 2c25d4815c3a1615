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
import { awaitText, launchBrowser, markedSong, numberOption, openControlRoom, openWatchedOutput, pasteSong, showSlide, startServer, summary, textShownAt } from "../common.mjs";

const presses = numberOption("presses", 240);
const outputCount = numberOption("outputs", 5);
const songs = numberOption("songs", 20);
const slidesPerSong = numberOption("slides", 13);
const Tag = "Repère";

const server = await startServer();
const browser = await launchBrowser();
try {
  if (songs * slidesPerSong < presses + 1) throw new Error(`${songs} × ${slidesPerSong} slides: fewer than ${presses + 1}`);
  const control = await openControlRoom(browser, server.base);
  for (let s = 0; s < songs; s++) await pasteSong(control, markedSong(`Mesure ${s + 1}`, slidesPerSong, Tag, s * slidesPerSong));
  const playlistLength = await control.locator('[data-testid="playlist-row"]').count();

  const outputs = [];
  for (let i = 0; i < outputCount; i++) outputs.push(await openWatchedOutput(browser, server.base));

  // The first pasted song's first slide live, then each press shows the next marker.
  await showSlide(control, "Mesure 1");
  await Promise.all(outputs.map((page) => page.waitForFunction((text) => document.body.textContent.includes(text), `${Tag} 0 ·`)));
  await control.waitForTimeout(1000);

  const dom = [];
  const slowest = [];
  const crossing = [];
  const within = [];
  for (let n = 1; n <= presses; n++) {
    const wanted = `${Tag} ${n} ·`;
    await Promise.all(outputs.map((page) => awaitText(page, wanted)));
    const startAt = await control.evaluate(() => {
      const at = performance.timeOrigin + performance.now();
      document.querySelector('[data-testid="transport-next"]').click();
      return at;
    });
    const hits = await Promise.all(outputs.map((page) => textShownAt(page)));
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
