// Two control rooms on one real server: each says the other is connected, for as long as
// it is, and a room whose link drops while the other puts a newer slide on air takes that
// slide when it comes back instead of putting its own stale one on every screen.
// The notice's screenshot goes to build/shots.
import { mkdirSync } from "node:fs";
import { join } from "node:path";
import type { Browser, BrowserContext, Page, WebSocketRoute } from "playwright-core";
import { afterAll, beforeAll, expect, it } from "vitest";
import type { LiveState } from "../live/state";
import { Desktop, repoRoot, showSlide, startServerAndBrowser, stopServerAndBrowser, type RunningServer } from "./harness";

const shots = join(repoRoot, "build/shots");
let server: RunningServer;
let browser: Browser;

beforeAll(async () => {
  mkdirSync(shots, { recursive: true });
  ({ server, browser } = await startServerAndBrowser());
});

afterAll(() => stopServerAndBrowser({ server, browser }));

const notice = '[data-testid="other-control-notice"]';
const caption = '[data-testid="program-caption"]';
const online = '[data-testid="control-room"][data-link="online"]';
const BrowserHere = "Une autre régie est connectée : navigateur sur cet ordinateur";

async function serverState(): Promise<LiveState> {
  return (await fetch(`${server.base}/api/state`)).json() as Promise<LiveState>;
}

async function openControl(context: BrowserContext): Promise<Page> {
  const page = await context.newPage();
  await page.goto(`${server.base}/`);
  await page.waitForSelector(online);
  return page;
}

const noticeText = (page: Page) => page.locator(notice).textContent({ timeout: 10_000 });
const captionOf = (page: Page) => page.locator(caption).textContent();

/** The live link of every page of `context` runs through a switch, as over a Wi-Fi that can drop. */
async function switchedLink(context: BrowserContext) {
  let up = true;
  const open: { page: WebSocketRoute; server: WebSocketRoute }[] = [];
  await context.routeWebSocket(/\/ws$/, (page) => {
    // Down: the page's socket closes at once, and it keeps trying as after any drop.
    if (!up) return void page.close({ code: 1006 });
    open.push({ page, server: page.connectToServer() });
  });
  return {
    async cut() {
      up = false;
      for (const link of open.splice(0)) {
        await link.server.close();
        await link.page.close({ code: 1006 });
      }
    },
    restore() {
      up = true;
    },
  };
}

it("each control room names the other while it is there; one back from a drop takes the newer slide", async () => {
  const firstContext = await browser.newContext(Desktop);
  const secondContext = await browser.newContext(Desktop);
  const link = await switchedLink(secondContext);
  const output = await browser.newPage({ viewport: { width: 1920, height: 1080 } });
  try {
    const first = await openControl(firstContext);
    let second = await openControl(secondContext);
    await expect(noticeText(first)).resolves.toBe(BrowserHere);
    await expect(noticeText(second)).resolves.toBe(BrowserHere);
    // The band sits between the top bar and the columns, over neither.
    const band = (await first.locator(notice).boundingBox())!;
    const bar = (await first.locator(".cr-topbar").boundingBox())!;
    const columns = (await first.locator(".cr-columns").boundingBox())!;
    expect(band.y).toBeGreaterThanOrEqual(bar.y + bar.height);
    expect(columns.y).toBeGreaterThanOrEqual(band.y + band.height);
    expect(band.height).toBeLessThan(40);
    await first.screenshot({ path: join(shots, "two-control-rooms-notice.png") });
    // In the smallest window too the transport stays whole in view (the column scrolls below it).
    await first.setViewportSize({ width: 1180, height: 720 });
    const transport = (await first.getByTestId("transport").boundingBox())!;
    expect(transport.y + transport.height).toBeLessThanOrEqual(720);
    await first.screenshot({ path: join(shots, "two-control-rooms-notice-1180.png") });
    await first.setViewportSize(Desktop.viewport!);

    // The second closes: the first is alone again and says nothing.
    await second.close();
    await first.waitForSelector(notice, { state: "detached" });

    second = await openControl(secondContext);
    await first.waitForSelector(notice);
    await second.waitForSelector(notice);
    await output.goto(`${server.base}/output/main`);

    // The second puts a slide on air; the first follows it.
    await showSlide(second, "Bienvenue", 0);
    await output.waitForFunction(() => document.body.innerText.includes("Bienvenue à la maison"), undefined, { timeout: 10_000 });
    const stale = await captionOf(second);
    await expect.poll(() => captionOf(first)).toBe(stale);

    // The second's link drops; meanwhile the first moves on.
    await link.cut();
    await first.waitForSelector(notice, { state: "detached" });
    await second.waitForSelector(online, { state: "detached" });
    await showSlide(first, "Bienvenue", 1);
    await output.waitForFunction(
      () => document.body.innerText.includes("Mercredi 19 h") && !document.body.innerText.includes("Bienvenue à la maison"),
      undefined,
      { timeout: 10_000 },
    );
    const newer = await serverState();
    expect(newer.index).toBe(1);
    const fresh = await captionOf(first);
    expect(fresh).not.toBe(stale);
    expect(await captionOf(second)).toBe(stale);

    // Back: the second takes what is on air instead of publishing its own.
    link.restore();
    await second.waitForSelector(online, { timeout: 15_000 });
    await expect.poll(() => captionOf(second)).toBe(fresh);
    await expect(noticeText(second)).resolves.toBe(BrowserHere);
    await expect(noticeText(first)).resolves.toBe(BrowserHere);
    // Given the time a publish would take to reach the screens, nothing changed there.
    await output.waitForTimeout(1000);
    expect(await serverState()).toEqual(newer);
    const shown = await output.evaluate(() => document.body.innerText);
    expect(shown).toContain("Mercredi 19 h");
    expect(shown).not.toContain("Bienvenue à la maison");
  } finally {
    await output.close();
    await firstContext.close();
    await secondContext.close();
  }
});
