// Screenshots of the control room as an operator sees it, at the desktop
// host's usual and minimum window sizes, and of the projection and the stage
// display with a song live.
//
//   CORVELA_DIST=/tmp/dist-x node bench/controlroom/screens.mjs [--out build/shots] [--docs]
//
// Writes <out>/12-{loading,live,paste,editor}-{1600x940,1180x720}.png and
// 12-{projection,stage}.png. --docs also writes the README's four pictures to
// docs/screenshots/, 1600 wide at most, in 256 colours (ImageMagick's convert).
import { execFileSync } from "node:child_process";
import { mkdirSync } from "node:fs";
import { join, resolve } from "node:path";
import { flag, launchBrowser, openControlRoom, option, repoRoot, startServer } from "../common.mjs";

const out = resolve(repoRoot, option("out", "build/shots"));
mkdirSync(out, { recursive: true });

const Sizes = [
  { width: 1600, height: 940 },
  { width: 1180, height: 720 },
];

const PastedText = `Ta fidélité

Couplet 1
Chaque matin ta bonté se renouvelle,
Ta main me garde au cœur de la tempête,
Je ne crains rien, tu marches à mes côtés,
Ta fidélité est grande, ô mon Dieu.

Refrain
Grande est ta fidélité,
Jour après jour je la vois,
Tout ce dont j'ai besoin,
Ta main l'a pourvu pour moi.

Couplet 2
Le soleil, la lune et les étoiles
Chantent avec nous ta gloire et ta grâce,
La création entière rend témoignage
De ta bonté, de ton amour sans fin.

Refrain`;

// Keeps the store waiting for IndexedDB, so the loading wordmark stays.
const holdDatabase = () => {
  IDBFactory.prototype.open = function () {
    return { addEventListener() {}, removeEventListener() {}, result: null, error: null };
  };
};

const shot = (page, name, size) => page.screenshot({ path: join(out, `12-${name}-${size.width}x${size.height}.png`) });
// The pointer goes to an empty corner first, so no card shows its hover lift.
const settle = async (page) => {
  await page.mouse.move(page.viewportSize().width - 2, page.viewportSize().height - 2);
  await settleFonts(page);
};
const settleFonts = (page) => page.evaluate(() => document.fonts.ready.then(() => new Promise((r) => setTimeout(r, 900))));

const server = await startServer();
const browser = await launchBrowser();
try {
  const projection = await browser.newPage({ viewport: { width: 1920, height: 1080 } });
  await projection.goto(`${server.base}/output/main`);
  const stage = await browser.newPage({ viewport: { width: 1920, height: 1080 } });
  await stage.goto(`${server.base}/stage`);

  for (const size of Sizes) {
    const loading = await browser.newContext({ viewport: size });
    await loading.addInitScript(holdDatabase);
    const waiting = await loading.newPage();
    await waiting.goto(`${server.base}/`);
    await waiting.waitForSelector('[data-testid="control-loading"]');
    await settle(waiting);
    await shot(waiting, "loading", size);
    await loading.close();
  }

  // One profile for the working screens: the demo service, the song's refrain live.
  const control = await openControlRoom(browser, server.base, "/", Sizes[0]);
  await control.locator('[data-testid="playlist-row"]').filter({ hasText: "Tu es la lumière" }).locator(".cr-row-main").click();
  await control.locator('[data-testid="slide-card-button"]').nth(2).click();
  for (const size of Sizes) {
    await control.setViewportSize(size);
    await settle(control);
    await shot(control, "live", size);
  }

  await control.click('[data-testid="create-paste"]');
  await control.fill('[data-testid="paste-text"]', PastedText);
  for (const size of Sizes) {
    await control.setViewportSize(size);
    await settle(control);
    await shot(control, "paste", size);
  }
  await control.click('[data-testid="paste-cancel"]');

  await control.locator('[data-testid="playlist-row"]').filter({ hasText: "Bienvenue" }).locator(".cr-row-main").click();
  await control.click('[data-testid="item-edit"]');
  for (const size of Sizes) {
    await control.setViewportSize(size);
    await settle(control);
    await shot(control, "editor", size);
  }

  await settleFonts(projection);
  await projection.screenshot({ path: join(out, "12-projection.png") });
  await settleFonts(stage);
  await stage.screenshot({ path: join(out, "12-stage.png") });
  console.log(`screenshots in ${out}`);
  if (flag("docs")) {
    const docs = join(repoRoot, "docs/screenshots");
    mkdirSync(docs, { recursive: true });
    for (const [shotName, docName] of [
      ["live-1600x940", "control-room"],
      ["paste-1600x940", "paste-dialog"],
      ["projection", "projection"],
      ["stage", "stage-display"],
    ]) {
      execFileSync("convert", [join(out, `12-${shotName}.png`), "-strip", "-resize", "1600x>", "+dither", "-colors", "256", `PNG8:${join(docs, `${docName}.png`)}`]);
    }
    console.log(`README pictures in ${docs}`);
  }
} finally {
  await browser.close();
  server.stop();
}
