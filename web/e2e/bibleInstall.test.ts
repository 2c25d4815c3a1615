// Bible installation from the settings dialog, in Chromium against the real
// server and store: a whole Zefania Bible replacing the demonstration KJV, the
// eng-web USFM books chosen together as one version, and a deletion, with the
// page drawing frames all along.
import { mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { gunzipSync } from "node:zlib";
import { zipSync } from "fflate";
import type { Browser, Page } from "playwright-core";
import { afterAll, beforeAll, expect, it } from "vitest";
import { answerDialogs, repoRoot, startServerAndBrowser, stopServerAndBrowser, type RunningServer } from "./harness";

const bibles = join(repoRoot, "testdata/bibles");
// The 66 books of the Protestant canon; the folder also holds front matter, a glossary and the deuterocanon.
const OtherBooks = /-(FRT|GLO|TOB|JDT|ESG|WIS|SIR|BAR|LJE|S3Y|SUS|BEL|1MA|2MA|1ES|MAN|PS2|3MA|2ES|4MA)eng/;

let server: RunningServer;
let browser: Browser;
let files: string;
let kjvFile: string;
let usfmFiles: string[];
let zipFile: string;

beforeAll(async () => {
  files = mkdtempSync(join(tmpdir(), "corvela-bibles-"));
  kjvFile = join(files, "SF_2009-01-23_ENG_KJV_KING_JAMES_VERSION.xml");
  writeFileSync(kjvFile, gunzipSync(readFileSync(join(bibles, "zefania/SF_2009-01-23_ENG_KJV_KING_JAMES_VERSION.xml.gz"))));
  usfmFiles = readdirSync(join(bibles, "usfm/eng-web"))
    .filter((name) => !OtherBooks.test(name))
    .sort()
    .map((name) => {
      const path = join(files, name.replace(/\.gz$/, ""));
      writeFileSync(path, gunzipSync(readFileSync(join(bibles, "usfm/eng-web", name))));
      return path;
    });
  // Two books and one the canon lacks, zipped in a folder as Bibles are often shipped.
  zipFile = join(files, "eng-web-sample.zip");
  const zipped = ["02-GENeng-web.usfm", "41-TOBeng-web.usfm", "73-JHNeng-web.usfm"];
  writeFileSync(zipFile, zipSync(Object.fromEntries(zipped.map((name) => [`eng-web/${name}`, gunzipSync(readFileSync(join(bibles, "usfm/eng-web", `${name}.gz`)))]))));
  ({ server, browser } = await startServerAndBrowser());
}, 60_000);

afterAll(async () => {
  await stopServerAndBrowser({ server, browser });
  rmSync(files, { recursive: true, force: true });
});

const row = (page: Page, code: string) => page.locator(`[data-testid="bible-row"][data-code="${code}"]`);
const details = (page: Page, code: string) => row(page, code).locator(".cr-bibles-details").textContent();

async function openSettings(page: Page) {
  await page.goto(`${server.base}/`);
  await page.waitForSelector('[data-testid="control-room"]');
  await page.click('[data-testid="open-settings"]');
  await page.waitForSelector('[data-testid="bible-install"]');
}

type Watch = {
  frames: number[];
  longTasks: { start: number; duration: number }[];
  progress: string[];
  /** When the file chooser last fired, and when the choose button was last enabled again. */
  chosenAt: number;
  doneAt: number;
};

// From now on: frame times, main-thread tasks over 50 ms, the progress states
// the import box showed, and when each import started and ended.
async function watchPage(page: Page) {
  await page.evaluate(() => {
    const watch: Watch = { frames: [], longTasks: [], progress: [], chosenAt: 0, doneAt: 0 };
    (window as unknown as { watch: Watch }).watch = watch;
    const tick = (time: number) => {
      watch.frames.push(time);
      requestAnimationFrame(tick);
    };
    requestAnimationFrame(tick);
    new PerformanceObserver((list) => {
      for (const entry of list.getEntries()) watch.longTasks.push({ start: entry.startTime, duration: entry.duration });
    }).observe({ type: "longtask" });
    document.addEventListener("change", () => (watch.chosenAt = performance.now()), true);
    let wasRunning = false;
    new MutationObserver(() => {
      const shown = document.querySelector<HTMLElement>('[data-testid="bible-progress"]');
      const state = shown ? `${shown.dataset.done ?? "-"}/${shown.dataset.total ?? "-"}` : "";
      if (state && watch.progress.at(-1) !== state) watch.progress.push(state);
      const running = document.querySelector<HTMLButtonElement>('[data-testid="bible-choose"]')?.disabled === true;
      if (wasRunning && !running) watch.doneAt = performance.now();
      wasRunning = running;
    }).observe(document.body, { subtree: true, childList: true, attributes: true });
  });
}

/** Runs an import; returns how long it took in the page and how the page drew meanwhile. */
async function timedImport(page: Page, choose: () => Promise<void>) {
  await page.evaluate(() => {
    const watch = (window as unknown as { watch: Watch }).watch;
    watch.progress = [];
    watch.doneAt = 0;
  });
  await choose();
  await page.waitForFunction(() => (window as unknown as { watch: Watch }).watch.doneAt > 0);
  return page.evaluate(() => {
    const { frames, longTasks, progress, chosenAt, doneAt } = (window as unknown as { watch: Watch }).watch;
    const during = frames.filter((time) => time >= chosenAt && time <= doneAt);
    const longestTask = Math.max(0, ...longTasks.filter((task) => task.start >= chosenAt && task.start <= doneAt).map((task) => task.duration));
    return { ms: doneAt - chosenAt, frames: during.length, longestTask, progress: [...progress] };
  });
}

it("installs a whole Zefania Bible over the demo KJV after confirming, 66 USFM books as one version, a zip, and deletes a version", async () => {
  const page = await browser.newPage({ viewport: { width: 1400, height: 900 } });
  // Decline the first replacement, accept the second; accept the deletion.
  const asked = answerDialogs(page, [false, true, true]);
  await openSettings(page);
  expect(await details(page, "KJV")).toMatch(/^EN · \d+ versets · /);
  const demoKjv = await details(page, "KJV");
  await watchPage(page);

  // The code field upper-cases as it is typed; the language stays for the next import.
  await page.fill('[data-testid="bible-code"]', "kjv");
  expect(await page.inputValue('[data-testid="bible-code"]')).toBe("KJV");
  await page.selectOption('[data-testid="bible-lang"]', "en");
  await timedImport(page, () => page.setInputFiles('[data-testid="bible-file"]', kjvFile));
  expect(asked).toEqual(["Une version KJV existe déjà. La remplacer ?"]);
  expect(await details(page, "KJV")).toBe(demoKjv);
  expect(await page.inputValue('[data-testid="bible-code"]')).toBe("KJV");

  const zefania = await timedImport(page, () => page.setInputFiles('[data-testid="bible-file"]', kjvFile));
  expect(asked).toHaveLength(2);
  await page.waitForFunction(() => document.querySelector('[data-testid="control-notice"]')?.textContent === "KJV importée (ZEFANIA) · 31\u202f102 versets");
  expect(await details(page, "KJV")).toBe("EN · 31\u202f102 versets · Import Zefania XML");
  expect(await page.inputValue('[data-testid="bible-code"]')).toBe("");
  expect(await page.inputValue('[data-testid="bible-lang"]')).toBe("en");
  // One plain file shows no file count.
  expect(zefania.progress).toEqual([]);

  await page.fill('[data-testid="bible-code"]', "web");
  await page.fill('[data-testid="bible-name"]', "World English Bible");
  const usfm = await timedImport(page, () => page.setInputFiles('[data-testid="bible-file"]', usfmFiles));
  await page.waitForFunction(() => document.querySelector('[data-testid="control-notice"]')?.textContent === "WEB importée (USFM) · 31\u202f098 versets");
  expect(await details(page, "WEB")).toBe("EN · 31\u202f098 versets · Import USFM");
  expect(await row(page, "WEB").locator(".cr-bibles-name").textContent()).toBe("World English Bible");
  expect(await page.locator('[data-testid="bible-row"]').evaluateAll((rows) => rows.map((element) => (element as HTMLElement).dataset.code))).toEqual(["KJV", "LSG", "WEB"]);
  expect(await page.locator('[data-testid="bible-skipped"]').count()).toBe(0);
  // The box counted the files as the worker read them.
  expect(usfm.progress.at(-1)).toBe("66/66");
  expect(usfm.progress.some((state) => /^\d+\/66$/.test(state) && state !== "66/66")).toBe(true);

  // The page kept drawing while each Bible was read (headless Chromium draws about
  // 9 frames a second here, so a few hundred milliseconds hold only a few), and no
  // task held its thread for long: on the page's own thread the same USFM import is
  // one task of about 200 ms here.
  for (const run of [zefania, usfm]) {
    expect(run.frames).toBeGreaterThanOrEqual(1);
    expect(run.longestTask).toBeLessThan(150);
  }
  console.log(
    `in the page, file chosen → written: Zefania KJV ${zefania.ms.toFixed(0)} ms, 66 USFM books ${usfm.ms.toFixed(0)} ms; ` +
      `longest task ${Math.max(zefania.longestTask, usfm.longestTask).toFixed(0)} ms`,
  );

  // A zip, read in the worker: named after the archive, the book outside the canon set aside and listed.
  const archive = await timedImport(page, () => page.setInputFiles('[data-testid="bible-file"]', zipFile));
  expect(archive.progress.at(-1)).toBe("3/3");
  await page.waitForFunction(() =>
    /^ENGWEBSA importée \(USFM\) · 2\u202f\d{3} versets · ignoré : 41-TOBeng-web\.usfm$/.test(document.querySelector('[data-testid="control-notice"]')?.textContent ?? ""),
  );
  expect(await page.locator('[data-testid="bible-skipped"] li').allTextContents()).toEqual(["Aucun verset trouvé dans ce fichier.41-TOBeng-web.usfm"]);

  await row(page, "WEB").getByRole("button", { name: "Supprimer WEB" }).click();
  expect(asked.at(-1)).toBe("Supprimer WEB ?");
  await row(page, "WEB").waitFor({ state: "detached" });

  // What was written is what the store holds after a reload.
  await openSettings(page);
  expect(await page.locator('[data-testid="bible-row"]').evaluateAll((rows) => rows.map((element) => (element as HTMLElement).dataset.code))).toEqual(["ENGWEBSA", "KJV", "LSG"]);
  expect(await details(page, "KJV")).toBe("EN · 31\u202f102 versets · Import Zefania XML");
  await page.close();
}, 120_000);
