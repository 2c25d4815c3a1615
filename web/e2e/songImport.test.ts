// The song import in Chromium against the real server and store: a folder
// mixing formats and a zip archive, the summary with the one unreadable file
// named, a song found by its book and number and sent live.
import { copyFileSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { zipSync } from "fflate";
import type { Browser, Page } from "playwright-core";
import { afterAll, beforeAll, expect, it } from "vitest";
import type { LiveState } from "../live/state";
import { Desktop, repoRoot, startServerAndBrowser, stopServerAndBrowser, type RunningServer } from "./harness";

const fixtures = join(repoRoot, "web/content/songs/fixtures");

// A hymn of the JEM book, as another program would export it.
const JemSong = `<?xml version="1.0" encoding="UTF-8"?>
<song xmlns="http://openlyrics.info/namespace/2009/song" version="0.8">
  <properties>
    <titles><title>Grand Dieu, nous te bénissons</title></titles>
    <authors><author>Ignace Franz</author></authors>
    <songbooks><songbook name="JEM" entry="321"/></songbooks>
  </properties>
  <lyrics>
    <verse name="v1"><lines>Grand Dieu, nous te bénissons,<br/>Nous célébrons tes louanges !</lines></verse>
    <verse name="v2"><lines>Ta bonté remplit l'univers,<br/>Ton amour est sans limites.</lines></verse>
  </lyrics>
</song>
`;

let server: RunningServer;
let browser: Browser;
let files: string;

beforeAll(async () => {
  files = mkdtempSync(join(tmpdir(), "corvela-songs-"));
  const folder = join(files, "Chants");
  mkdirSync(folder);
  for (const name of ["a-toi-la-gloire.xml", "amazing-grace", "amazing-grace.usr", "grand-dieu.sng"]) copyFileSync(join(fixtures, name), join(folder, name));
  writeFileSync(join(folder, "jem-321.xml"), JemSong);
  writeFileSync(join(folder, "cassé.xml"), "<song><properties><titles><title>Inachevé");
  writeFileSync(
    join(files, "recueil.zip"),
    zipSync({
      "recueil/holy-holy-holy.cho": readFileSync(join(fixtures, "holy-holy-holy.cho")),
      "recueil/cantiques.json": readFileSync(join(fixtures, "cantiques.json")),
    }),
  );
  ({ server, browser } = await startServerAndBrowser());
}, 60_000);

afterAll(async () => {
  await stopServerAndBrowser({ server, browser });
  rmSync(files, { recursive: true, force: true });
});

const liveState = async () => (await fetch(`${server.base}/api/state`)).json() as Promise<LiveState>;

async function openImport(page: Page) {
  await page.click('[data-testid="library-import"]');
  await page.waitForSelector('[data-testid="song-import"]');
}

async function summary(page: Page) {
  await page.waitForSelector('[data-testid="song-import-summary"]', { timeout: 20_000 });
  return {
    counts: await page.textContent('[data-testid="song-import-counts"]'),
    failures: await page.locator('[data-testid="song-import-failures"] li').allTextContents(),
  };
}

it("imports a folder and a zip, names the unreadable file, finds a song by its book and number and sends it live", async () => {
  const context = await browser.newContext(Desktop);
  const page = await context.newPage();
  await page.goto(`${server.base}/`);
  await page.waitForSelector('[data-testid="control-room"]');
  const before = await page.locator('[data-testid="library-row"]').count();

  // The folder's files, as a folder chooser hands them over (with their folder in the name).
  await openImport(page);
  await page.setInputFiles('[data-testid="song-import-folder-input"]', join(files, "Chants"));
  const fromFolder = await summary(page);
  expect(fromFolder.counts).toBe("5 chants importés · 0 déjà présents · 1 illisibles");
  expect(fromFolder.failures).toHaveLength(1);
  expect(fromFolder.failures[0]).toMatch(/^cassé\.xml : /);
  await page.screenshot({ path: join(repoRoot, "test-results/song-import-summary.png") });
  await page.click('[data-testid="song-import-close"]');

  // The archive, then the same folder again: everything is already there.
  await openImport(page);
  await page.setInputFiles('[data-testid="song-import-input"]', join(files, "recueil.zip"));
  const fromZip = await summary(page);
  expect(fromZip.counts).toMatch(/^[1-9]\d* chants importés · 0 déjà présents · 0 illisibles$/);
  const zipped = Number(fromZip.counts!.split(" ")[0]);
  await page.click('[data-testid="song-import-close"]');
  await openImport(page);
  await page.setInputFiles('[data-testid="song-import-folder-input"]', join(files, "Chants"));
  expect((await summary(page)).counts).toBe("0 chants importés · 5 déjà présents · 1 illisibles");
  await page.click('[data-testid="song-import-close"]');
  await expect.poll(() => page.locator('[data-testid="library-row"]').count()).toBe(before + 5 + zipped);

  // Found by what the church types, shown with its facts, sent live.
  await page.fill('[data-testid="library-search"]', "JEM 321");
  const rows = page.locator('[data-testid="library-row"]');
  await expect.poll(() => rows.count()).toBe(1);
  expect(await rows.first().textContent()).toContain("JEM 321");
  await rows.first().locator(".cr-row-main").click();
  expect(await page.textContent('[data-testid="item-song-facts"]')).toBe("Ignace Franz · JEM 321");
  await page.locator('[data-testid="slide-card-button"]').nth(1).click();
  await expect.poll(async () => (await liveState()).program?.text.lines).toEqual(["Ta bonté remplit l'univers,", "Ton amour est sans limites."]);
  await page.screenshot({ path: join(repoRoot, "test-results/song-import.png") });

  // The library is in the browser's database: a reload keeps every import.
  await page.reload();
  await page.waitForSelector('[data-testid="control-room"]');
  await expect.poll(() => page.locator('[data-testid="library-row"]').count()).toBe(before + 5 + zipped);
  await context.close();
}, 90_000);

it("a book of a thousand songs: the library draws the rows in view and scrolls to the last one", async () => {
  const songs = Array.from({ length: 1000 }, (_, at) => `{ID:${at + 1},Reference:"${at + 1}",Text:"Cantique ${String(at + 1).padStart(4, "0")}",Verses:[{ID:1,Text:"Louange ${at + 1}\nÀ notre Dieu"}]}`);
  const book = join(files, "recueil-1000.json");
  writeFileSync(book, `{Guid:"e2e",Text:"Recueil",Songs:[${songs.join(",")}]}`);
  const context = await browser.newContext(Desktop);
  const page = await context.newPage();
  await page.goto(`${server.base}/`);
  await page.waitForSelector('[data-testid="control-room"]');
  await openImport(page);
  await page.setInputFiles('[data-testid="song-import-input"]', book);
  expect((await summary(page)).counts).toBe("1000 chants importés · 0 déjà présents · 0 illisibles");
  await page.click('[data-testid="song-import-close"]');

  const rows = page.locator('[data-testid="library-row"]');
  const drawn = await rows.count();
  expect(drawn).toBeGreaterThan(10);
  expect(drawn).toBeLessThan(100);
  await page.locator('[data-testid="library-list"]').evaluate((list) => (list.scrollTop = list.scrollHeight));
  const last = page.locator('[data-testid="library-row"]').filter({ hasText: "Tu es la lumière" });
  await expect.poll(() => last.count()).toBe(1);
  await last.locator(".cr-row-main").click();
  expect(await page.inputValue('[data-testid="item-title"]')).toBe("Tu es la lumière");
  // Halfway down, the rows there.
  await page.locator('[data-testid="library-list"]').evaluate((list) => (list.scrollTop = list.scrollHeight / 2));
  await expect.poll(async () => (await rows.allTextContents()).some((text) => /Cantique 0[45]\d\d/.test(text))).toBe(true);
  await page.screenshot({ path: join(repoRoot, "test-results/song-library-1000.png") });
  await context.close();
}, 90_000);
