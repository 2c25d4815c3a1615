// A slide too big for the server, asked for through the open API: the control room says
// so and keeps what the screens show, instead of marking on air a slide nobody sees.
import type { Browser, Page } from "playwright-core";
import { afterAll, beforeAll, expect, it } from "vitest";
import type { BibleVersion } from "../content/model";
import type { LiveState } from "../live/state";
import { startServerAndBrowser, stopServerAndBrowser, type RunningServer } from "./harness";

let server: RunningServer;
let browser: Browser;

beforeAll(async () => {
  ({ server, browser } = await startServerAndBrowser());
});

afterAll(() => stopServerAndBrowser({ server, browser }));

async function serverState(): Promise<LiveState> {
  return (await fetch(`${server.base}/api/state`)).json() as Promise<LiveState>;
}

async function post(path: string, body?: unknown): Promise<unknown> {
  const response = await fetch(`${server.base}${path}`, { method: "POST", body: body === undefined ? undefined : JSON.stringify(body) });
  return response.json();
}

// A version stored before imports had a bound on verses: John 3:16 is 300 000 letters.
const huge: BibleVersion = {
  code: "GRAND",
  name: "Bible au verset démesuré",
  lang: "fr",
  source: "Import JSON",
  books: { John: [[], [], [...Array<string>(15).fill("Court."), "v".repeat(300_000), "Verset suivant."]] },
};

async function storeBible(page: Page, version: BibleVersion): Promise<void> {
  await page.evaluate(
    (bible) =>
      new Promise<void>((resolve, reject) => {
        const opening = indexedDB.open("corvela");
        opening.onerror = () => reject(opening.error);
        opening.onsuccess = () => {
          const db = opening.result;
          const tx = db.transaction("bibles", "readwrite");
          tx.objectStore("bibles").put(bible);
          tx.oncomplete = () => {
            db.close();
            resolve();
          };
          tx.onerror = () => reject(tx.error);
        };
      }),
    version,
  );
}

const caption = '[data-testid="program-caption"]';
const onAir = '[data-testid="on-air"]';
const notice = '[data-testid="control-notice"]';

it("a verse too big to send leaves the previous slide on air, and the room says why", async () => {
  const control = await browser.newPage();
  await control.goto(`${server.base}/`);
  await control.waitForSelector('[data-testid="control-room"][data-link="online"]');
  await storeBible(control, huge);
  await control.reload();
  await control.waitForSelector('[data-testid="control-room"][data-link="online"]');

  await post("/api/slide/next");
  await control.waitForFunction((selector) => document.querySelector(selector)?.getAttribute("data-state") === "live", onAir);
  const shownCaption = await control.locator(caption).textContent();
  const shown = await serverState();
  expect(shown.program).not.toBeNull();

  // The open API can only say the control room got the command: the room builds the slide.
  expect(await post("/api/bible/show", { reference: "Jean 3:16", version: "GRAND" })).toEqual({ ok: true, handledBy: "control" });
  await control.waitForSelector(notice);
  expect(await control.locator(notice).textContent()).toBe(
    "Diapositive non envoyée : trop volumineuse pour le serveur (294 Ko, limite 256 Ko). Les écrans gardent la précédente.",
  );
  await expect(control.locator(notice).getAttribute("data-tone")).resolves.toBe("warn");
  // On air and the outputs still show the slide before it.
  expect(await control.locator(caption).textContent()).toBe(shownCaption);
  expect(await control.locator(onAir).getAttribute("data-state")).toBe("live");
  expect(await serverState()).toEqual(shown);

  // A verse of a normal length right after goes through.
  await post("/api/bible/show", { reference: "Jean 3:17", version: "GRAND" });
  await control.waitForFunction((selector) => document.querySelector(selector)?.textContent?.startsWith("Jean 3:17") === true, caption);
  await expect.poll(async () => (await serverState()).program?.text.lines).toEqual(["Verset suivant."]);
  await control.close();
});
