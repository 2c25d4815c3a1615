// From a tap on the phone remote's "Suivant" to the new slide's text in the DOM
// of /output/main, through the real server and the control room (remote →
// server → control room → server → output), and to the remote's own live ring.
//
//   npx vite build --outDir /tmp/dist-x && CORVELA_DIST=/tmp/dist-x node bench/remote/tap-latency.mjs
//        [--taps 200] [--songs 16] [--slides 13]
//
// The remote runs in a touch phone context (390 × 844, hasTouch, isMobile);
// each tap is a touch sent by the browser's input layer at the button's centre.
// Both ends are read on the shared wall clock (performance.timeOrigin + now()):
// the start in a capturing touchstart listener of the remote page (when the
// tap reaches the page), the end in a MutationObserver on the output page when
// its DOM first holds the new slide's marker, and on the remote when its ring
// sits on the new position.
import { awaitText, launchBrowser, markedSong, numberOption, openControlRoom, openWatchedOutput, pasteSong, showSlide, startServer, summary, textShownAt } from "../common.mjs";

const taps = numberOption("taps", 200);
const songs = numberOption("songs", 16);
const slidesPerSong = numberOption("slides", 13);
const Tag = "Repère";

if (songs * slidesPerSong < taps + 1) throw new Error(`${songs} × ${slidesPerSong} slides: fewer than ${taps + 1}`);

const server = await startServer();
const browser = await launchBrowser();
try {
  const control = await openControlRoom(browser, server.base);
  for (let s = 0; s < songs; s++) await pasteSong(control, markedSong(`Mesure ${s + 1}`, slidesPerSong, Tag, s * slidesPerSong));

  const output = await openWatchedOutput(browser, server.base);

  const phone = await browser.newContext({ viewport: { width: 390, height: 844 }, hasTouch: true, isMobile: true });
  const remote = await phone.newPage();
  await remote.goto(`${server.base}/remote`);
  await remote.waitForSelector('[data-testid="remote-page"][data-link="control"]');
  await remote.evaluate(() => {
    const w = window;
    w.__tapAt = null;
    w.__wantedRing = null;
    w.__ringAt = null;
    addEventListener("touchstart", () => (w.__tapAt = performance.timeOrigin + performance.now()), { capture: true });
    const check = () => {
      if (w.__wantedRing === null || w.__ringAt !== null) return;
      const live = document.querySelector('[data-testid="remote-slide"].is-live');
      if (live && live.textContent.includes(w.__wantedRing)) w.__ringAt = performance.timeOrigin + performance.now();
    };
    new MutationObserver(check).observe(document.body, { childList: true, subtree: true, characterData: true, attributes: true, attributeFilter: ["class"] });
  });

  // The first pasted song's first slide live, then each tap shows the next marker.
  await showSlide(control, "Mesure 1");
  await output.waitForFunction((text) => document.body.textContent.includes(text), `${Tag} 0 ·`);
  await remote.waitForFunction((text) => document.querySelector('[data-testid="remote-slide"].is-live')?.textContent.includes(text), `${Tag} 0 ·`);
  await remote.waitForTimeout(1000);

  const box = await remote.getByTestId("remote-next").boundingBox();
  const toOutput = [];
  const toRing = [];
  for (let n = 1; n <= taps; n++) {
    const wanted = `${Tag} ${n} ·`;
    await awaitText(output, wanted);
    await remote.evaluate((text) => ((window.__wantedRing = text), (window.__ringAt = null), (window.__tapAt = null)), wanted);
    await remote.touchscreen.tap(box.x + box.width / 2, box.y + box.height / 2);
    const hitAt = await textShownAt(output);
    await remote.waitForFunction(() => window.__ringAt !== null && window.__tapAt !== null, undefined, { timeout: 10_000 });
    const [tapAt, ringAt] = await remote.evaluate(() => [window.__tapAt, window.__ringAt]);
    toOutput.push(hitAt - tapAt);
    toRing.push(ringAt - tapAt);
    // Let the transition of the slide that left finish, as between a musician's taps.
    await remote.waitForTimeout(120);
  }
  console.log(`${taps} taps on "Suivant" (phone 390 × 844, touch), ${songs} songs of ${slidesPerSong} slides, one /output/main page`);
  console.log(`tap → text in /output/main's DOM: ${summary(toOutput)}`);
  console.log(`tap → live ring on the remote:    ${summary(toRing)}`);
} finally {
  await browser.close();
  server.stop();
}
