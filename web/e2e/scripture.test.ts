// The Bible tab as an operator runs it, in Chromium against the real server,
// on a fresh profile (the demonstration versions), with the projection open
// beside it. The steps build on each other. Screenshots of the three views
// go to build/shots.
import { mkdirSync } from "node:fs";
import { join } from "node:path";
import type { Browser, Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import type { LiveState } from "../live/state";
import { repoRoot, startServerAndBrowser, stopServerAndBrowser, type RunningServer } from "./harness";

let server: RunningServer;
let browser: Browser;
let control: Page;
let output: Page;

const shots = join(repoRoot, "build/shots");

beforeAll(async () => {
  ({ server, browser } = await startServerAndBrowser());
  control = await browser.newPage({ viewport: { width: 1600, height: 940 } });
  output = await browser.newPage({ viewport: { width: 1920, height: 1080 } });
  mkdirSync(shots, { recursive: true });
});

afterAll(() => stopServerAndBrowser({ server, browser }));

const byTestId = (page: Page, id: string) => page.locator(`[data-testid="${id}"]`);

async function serverState(): Promise<LiveState> {
  return (await fetch(`${server.base}/api/state`)).json() as Promise<LiveState>;
}

async function resultHeads(): Promise<string[]> {
  return control.locator('[data-testid="bible-result"] .cr-bible-result-head').allTextContents();
}

async function searchFor(text: string): Promise<void> {
  await byTestId(control, "bible-search-input").fill(text);
  await control.waitForFunction((query) => document.querySelector('[data-testid="bible-results"]')?.getAttribute("data-query") === query, text);
}

describe("the Bible tab", () => {
  it("first show lists John 3:16-18 as three slides beside the KJV text", async () => {
    await control.goto(server.base + "/");
    await byTestId(control, "control-room").waitFor();
    await output.goto(server.base + "/output/main");
    await byTestId(control, "tab-bible").click();
    await byTestId(control, "scripture-panel").waitFor();
    expect(await byTestId(control, "bible-heading").textContent()).toBe("Jean 3:16-18");
    const entries = byTestId(control, "bible-entry");
    expect(await entries.count()).toBe(3);
    const second = await control.locator('[data-testid="bible-entry-second"] .cr-bible-column-reference').allTextContents();
    expect(second).toEqual(["John 3:16", "John 3:17", "John 3:18"]);
    expect(await control.locator('[data-testid="bible-entry-second"] .cr-bible-column-text').first().textContent()).toMatch(/^For God so loved the world/);
  });

  it("sends Jean 3:16-18 · LSG + KJV live, and the projection shows it split", async () => {
    await byTestId(control, "bible-live").click();
    await control.locator('[data-testid="bible-entry"][data-live]').first().waitFor();
    await output.locator('[data-layout="scripture-split"]').waitFor({ timeout: 10_000 });
    await output.waitForFunction(() => document.body.innerText.includes("Car Dieu a tant aimé le monde") && document.body.innerText.includes("For God so loved the world"));
    const state = await serverState();
    expect([state.item?.title, state.index, state.program?.text.reference, state.program?.secondary?.reference]).toEqual([
      "Jean 3:16-18 · LSG + KJV",
      0,
      "Jean 3:16",
      "John 3:16",
    ]);
    // The live badge follows the next-slide key.
    await control.locator("body").click({ position: { x: 5, y: 930 } });
    await control.keyboard.press("ArrowRight");
    await control.waitForFunction(() => document.querySelectorAll('[data-testid="bible-entry"]')[1]?.hasAttribute("data-live"));
    await output.waitForFunction(() => document.body.innerText.includes("Dieu, en effet, n'a pas envoyé son Fils"));
    // Past the ring's fade, so the picture shows one live entry.
    await control.waitForTimeout(400);
    await control.screenshot({ path: join(shots, "14-bible-passage.png") });
  });

  it("searches berger and shepherd across the versions, each with its code", async () => {
    await byTestId(control, "bible-view-search").click();
    await byTestId(control, "bible-search-input").waitFor();
    await byTestId(control, "bible-search-input").fill("be");
    expect(await control.getByText("Tapez au moins 3 lettres. Les accents et majuscules sont ignorés.").count()).toBe(1);
    await searchFor("berger");
    expect(await resultHeads()).toContain("Psaumes 23:1 · LSG");
    expect(await control.locator('[data-testid="bible-result"] mark').first().textContent()).toMatch(/^berger$/i);
    await searchFor("shepherd");
    expect(await resultHeads()).toContain("Psaumes 23:1 · KJV");
    await searchFor("berger");
    await control.screenshot({ path: join(shots, "14-bible-search.png") });
  });

  it("a click on a result opens that verse in the passage view", async () => {
    await control.locator('[data-testid="bible-result"]', { hasText: "Psaumes 23:1 · LSG" }).click();
    await byTestId(control, "bible-passage").waitFor();
    expect(await byTestId(control, "bible-heading").textContent()).toBe("Psaumes 23:1");
    expect(await byTestId(control, "bible-entry").count()).toBe(1);
    expect(await byTestId(control, "bible-reference").inputValue()).toBe("Psaumes 23:1");
  });

  it("themes list the topics and open a reference", async () => {
    await byTestId(control, "bible-view-themes").click();
    expect(await byTestId(control, "bible-topic").count()).toBe(10);
    await control.screenshot({ path: join(shots, "14-bible-themes.png") });
    await byTestId(control, "bible-topic-entry").filter({ hasText: "Psaumes 23:1-6" }).click();
    expect(await byTestId(control, "bible-heading").textContent()).toBe("Psaumes 23:1-6");
    expect(await byTestId(control, "bible-entry").count()).toBe(6);
  });
});
