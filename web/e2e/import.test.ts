// A whole Bible imported in Chromium goes through the import worker, off the page's thread.
import { readFileSync, rmSync } from "node:fs";
import { join } from "node:path";
import { gunzipSync } from "node:zlib";
import type { Browser } from "playwright-core";
import { afterAll, beforeAll, expect, it } from "vitest";
import { buildPages, repoRoot, startServerAndBrowser, stopServerAndBrowser, type RunningServer } from "./harness";

let browser: Browser;
let server: RunningServer;
let pages: string;
beforeAll(async () => {
  pages = await buildPages(join(__dirname, "import-fixture"), ["index.html"]);
  ({ server, browser } = await startServerAndBrowser({ server: { staticDir: pages } }));
}, 120_000);
afterAll(async () => {
  await stopServerAndBrowser({ server, browser });
  rmSync(pages, { recursive: true, force: true });
});

const fixture = (path: string) => gunzipSync(readFileSync(join(repoRoot, "testdata/bibles", path))).toString("utf8");

it("imports a full Zefania Bible and a USFM book in a worker, and refuses a file without verses", async () => {
  const page = await browser.newPage();
  const workers: string[] = [];
  page.on("worker", (w) => workers.push(w.url()));
  await page.goto(`${server.base}/index.html`);
  await page.waitForFunction(() => typeof window.runImport === "function");

  const kjv = fixture("zefania/SF_2009-01-23_ENG_KJV_KING_JAMES_VERSION.xml.gz");
  const whole = await page.evaluate(([name, text]) => window.runImport(name, text), ["kjv.xml", kjv]);
  expect(whole).toMatchObject({ format: "zefania", sample: "The LORD is my shepherd; I shall not want." });
  expect("verses" in whole && whole.verses).toBeGreaterThan(31000);

  const psalms = fixture("usfm/eng-web/20-PSAeng-web.usfm.gz");
  const book = await page.evaluate(([name, text]) => window.runImport(name, text), ["psa.usfm", psalms]);
  expect(book).toMatchObject({ format: "usfm" });
  expect("sample" in book && book.sample).toMatch(/^Yahweh is my shepherd/);

  const empty = await page.evaluate(() => window.runImport("vide.json", "[]"));
  expect(empty).toEqual({ error: "Aucun verset trouvé dans ce fichier." });

  // One worker per request, each loaded from the built worker module.
  expect(workers.length).toBe(3);
  expect(workers.every((u) => u.startsWith(server.base))).toBe(true);
  await page.close();
});
