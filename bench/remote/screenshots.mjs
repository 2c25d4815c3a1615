// Screenshots of the phone remote as a musician sees it: a phone (390 × 844,
// slides tab, stage tab, refused link, control room closed), the same phone on
// its side, and a tablet (768 × 1024), against the real server with a control
// room running a song.
//
//   npx vite build --outDir /tmp/dist-x && CORVELA_DIST=/tmp/dist-x node bench/remote/screenshots.mjs [--out build/shots]
import { mkdirSync } from "node:fs";
import { join, resolve } from "node:path";
import { launchBrowser, openControlRoom, option, pasteSong, repoRoot, showSlide, startServer } from "../common.mjs";
import { refusingServer, ShotSong } from "./common.mjs";

const out = resolve(option("out", join(repoRoot, "build/shots")));
mkdirSync(out, { recursive: true });

const phone = { viewport: { width: 390, height: 844 }, deviceScaleFactor: 2, hasTouch: true, isMobile: true };

const server = await startServer();
const refusing = await refusingServer();
const browser = await launchBrowser();
try {
  const control = await openControlRoom(browser, server.base);
  await pasteSong(control, ShotSong);
  await showSlide(control, "Lumière du monde", 1);

  const context = await browser.newContext(phone);
  const remote = await context.newPage();
  await remote.goto(`${server.base}/remote`);
  await remote.waitForSelector('[data-testid="remote-page"][data-link="control"]');
  await remote.waitForSelector('[data-testid="remote-slide"].is-live');
  await remote.waitForTimeout(900);
  await remote.screenshot({ path: join(out, "15-slides.png") });

  await remote.getByTestId("remote-tab-stage").click();
  await remote.getByPlaceholder("Message pour la scène…").fill("Dernier refrain, on ralentit");
  await remote.getByRole("button", { name: "Envoyer" }).click();
  await remote.getByTestId("remote-stopwatch-toggle").click();
  await remote.getByTestId("remote-message-remove").waitFor();
  await remote.waitForTimeout(1600);
  await remote.screenshot({ path: join(out, "15-stage.png") });

  await remote.getByTestId("remote-tab-slides").click();
  await remote.setViewportSize({ width: 844, height: 390 });
  await remote.waitForTimeout(400);
  await remote.screenshot({ path: join(out, "15-landscape.png") });
  await remote.setViewportSize({ width: 390, height: 844 });

  const tablet = await browser.newContext({ viewport: { width: 768, height: 1024 }, deviceScaleFactor: 2, hasTouch: true, isMobile: true });
  const tabletPage = await tablet.newPage();
  await tabletPage.goto(`${server.base}/remote`);
  await tabletPage.waitForSelector('[data-testid="remote-slide"].is-live');
  await tabletPage.waitForTimeout(900);
  await tabletPage.screenshot({ path: join(out, "15-tablet.png") });

  await control.close();
  await remote.waitForSelector('[data-testid="remote-closed"]');
  await remote.waitForTimeout(300);
  await remote.screenshot({ path: join(out, "15-closed.png") });

  const deniedContext = await browser.newContext(phone);
  const denied = await deniedContext.newPage();
  await denied.goto(`${server.base}/remote?server=http://127.0.0.1:${refusing.port}`);
  await denied.waitForSelector('[data-testid="remote-denied"]');
  await denied.screenshot({ path: join(out, "15-denied.png") });

  const shellContext = await browser.newContext(phone);
  await shellContext.addInitScript(() => (window.corvelaPhone = {}));
  const address = await shellContext.newPage();
  await address.goto(`${server.base}/remote`);
  await address.waitForSelector('[data-testid="server-address-page"]');
  await address.screenshot({ path: join(out, "15-address.png") });
  console.log(`screenshots in ${out}`);
} finally {
  await browser.close();
  await refusing.close();
  server.stop();
}
