// The library that is never lost, in Chromium against the real server: the
// control room sends its day's copy when it starts, a new browser profile
// finds it in the settings and gets the library back; a saved file restores
// the same way, and the songs go out as OpenLyrics.
import { readFileSync } from "node:fs";
import { strFromU8, unzipSync } from "fflate";
import type { Browser, Page } from "playwright-core";
import { afterAll, beforeAll, expect, it } from "vitest";
import { Desktop, answerDialogs, pasteSong, startServerAndBrowser, stopServerAndBrowser, type RunningServer } from "./harness";

let server: RunningServer;
let browser: Browser;

beforeAll(async () => {
  ({ server, browser } = await startServerAndBrowser());
}, 60_000);

afterAll(async () => {
  await stopServerAndBrowser({ server, browser });
});

const Hymn = "Grand Dieu, nous te bénissons\n\nCouplet 1\nGrand Dieu, nous te bénissons,\nNous célébrons tes louanges !\n\nRefrain\nÉternel, Éternel,\nNous chantons ta gloire";

async function openControlRoom(page: Page) {
  await page.goto(`${server.base}/`);
  await page.waitForSelector('[data-testid="control-room"]');
}

async function openSettings(page: Page) {
  await page.click('[data-testid="open-settings"]');
  await page.waitForSelector('[data-testid="settings-backup"]');
}

const titles = (page: Page) => page.locator('[data-testid="playlist-row"]').allTextContents();

async function serverCopies(): Promise<{ name: string; size: number }[]> {
  return ((await (await fetch(`${server.base}/api/backups`)).json()) as { backups: { name: string; size: number }[] }).backups;
}

it("a wiped profile gets its library back from the server's daily copy", async () => {
  const before = await browser.newContext(Desktop);
  const first = await before.newPage();
  await openControlRoom(first);
  // A fresh profile's demonstration is not worth a copy.
  await first.waitForTimeout(500);
  expect(await serverCopies()).toEqual([]);
  await pasteSong(first, Hymn);
  // Started again, the control room sends the day's copy.
  await openControlRoom(first);
  await expect.poll(async () => (await serverCopies()).length, { timeout: 10_000 }).toBe(1);
  await before.close();

  const after = await browser.newContext(Desktop);
  const page = await after.newPage();
  await openControlRoom(page);
  expect((await titles(page)).some((row) => row.includes("Grand Dieu"))).toBe(false);
  const asked = answerDialogs(page, [true]);
  await openSettings(page);
  const copy = page.locator('[data-testid="settings-backup-copies"] li').first();
  await expect.poll(() => copy.textContent()).toMatch(/\d{1,2} \p{L}+ \d{4} · \d+(,\d)? [KM]o/u);
  await copy.getByRole("button", { name: "Restaurer" }).click();
  await page.waitForSelector('[data-testid="control-notice"]:has-text("Bibliothèque restaurée")');
  expect(asked[0]).toMatch(/sera remplacée par celle de la sauvegarde \(\d+ éléments \(dont \d+ chants?\)/);
  await page.click('[data-testid="dialog-close"]');
  await expect.poll(async () => (await titles(page)).some((row) => row.includes("Grand Dieu"))).toBe(true);
  await after.close();
});

it("a saved file restores, a file that is no backup is refused, and the songs export as OpenLyrics", async () => {
  const context = await browser.newContext({ ...Desktop, acceptDownloads: true });
  const page = await context.newPage();
  await openControlRoom(page);
  await pasteSong(page, Hymn);
  await openSettings(page);

  const [saved] = await Promise.all([page.waitForEvent("download"), page.click('[data-testid="settings-backup-save"]')]);
  const file = await saved.path();
  expect(saved.suggestedFilename()).toMatch(/^corvela-sauvegarde-\d{4}-\d{2}-\d{2}\.zip$/);
  const manifest = JSON.parse(strFromU8(unzipSync(readFileSync(file))["manifest.json"]));
  expect(manifest).toMatchObject({ format: "corvela-backup", formatVersion: 1 });

  const [exported] = await Promise.all([page.waitForEvent("download"), page.click('[data-testid="settings-backup-openlyrics"]')]);
  const songs = unzipSync(readFileSync(await exported.path()));
  const hymn = strFromU8(songs["Grand Dieu, nous te bénissons.xml"]);
  expect(hymn).toContain('<song xmlns="http://openlyrics.info/namespace/2009/song" version="0.9"');
  expect(hymn).toContain("<verseOrder>v1 c</verseOrder>");

  const refused = answerDialogs(page, [true]);
  await page.setInputFiles('[data-testid="settings-backup-file"]', { name: "notes.zip", mimeType: "application/zip", buffer: Buffer.from("pas une sauvegarde") });
  await page.waitForSelector('[data-testid="control-notice"]:has-text("n\'est pas une sauvegarde Corvela")');
  expect(refused).toEqual([]);

  await page.setInputFiles('[data-testid="settings-backup-file"]', file);
  await page.waitForSelector('[data-testid="control-notice"]:has-text("Bibliothèque restaurée")');
  expect(refused).toHaveLength(1);
  await context.close();
});
