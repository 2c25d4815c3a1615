// The control room's store in Chromium against the real server: a command sent
// to the open HTTP API reaches the store, and an output page shows the new slide.
import { execFile } from "node:child_process";
import { promisify } from "node:util";
import type { Browser } from "playwright-core";
import { afterAll, beforeAll, expect, it } from "vitest";
import type { LiveState } from "../live/state";
import { startServerAndBrowser, stopServerAndBrowser, type RunningServer } from "./harness";

const run = promisify(execFile);
let server: RunningServer;
let browser: Browser;

beforeAll(async () => {
  ({ server, browser } = await startServerAndBrowser());
});

afterAll(() => stopServerAndBrowser({ server, browser }));

// Sent with the curl program, as a control surface or a script would.
async function post(path: string): Promise<number> {
  const { stdout } = await run("curl", ["-s", "-o", "/dev/null", "-w", "%{http_code}", "-X", "POST", `${server.base}${path}`]);
  return Number(stdout);
}

async function serverState(): Promise<LiveState> {
  return (await fetch(`${server.base}/api/state`)).json() as Promise<LiveState>;
}

// The control room's own marks: the page root carries the link status, the
// program caption reads "{slide label}· {item title}", the on-air pill its state.
const caption = '[data-testid="program-caption"]';
const onAir = '[data-testid="on-air"]';

it("a next sent to the open API goes through the control store to the projection", async () => {
  const control = await browser.newPage();
  await control.goto(`${server.base}/`);
  // Seeded, and greeted by the server: the store answered the welcome with its state.
  await control.waitForSelector('[data-testid="control-room"][data-link="online"]');
  await expect(control.locator(caption).textContent()).resolves.toBe("");
  await expect(control.locator(onAir).getAttribute("data-state")).resolves.toBe("idle");
  const greeted = await serverState();
  expect(greeted).toMatchObject({ program: null, index: -1, brand: { name: "Corvela" } });

  const output = await browser.newPage({ viewport: { width: 1920, height: 1080 } });
  await output.goto(`${server.base}/output/main`);

  // The first next starts the service (the countdown), the second crosses into the announcement.
  expect(await post("/api/slide/next")).toBeLessThan(300);
  await control.waitForFunction(
    ([captionSelector, onAirSelector]) =>
      document.querySelector(captionSelector)?.textContent === "5:00· Le culte commence dans 5 min" &&
      document.querySelector(onAirSelector)?.getAttribute("data-state") === "live",
    [caption, onAir],
  );
  expect(await post("/api/slide/next")).toBeLessThan(300);
  await control.waitForFunction((selector) => document.querySelector(selector)?.textContent?.endsWith("· Bienvenue") === true, caption);

  await output.waitForFunction(() => document.body.innerText.includes("Bienvenue à la maison"), undefined, { timeout: 10_000 });
  const state = await serverState();
  expect(state).toMatchObject({ index: 0, item: { title: "Bienvenue" }, program: { kind: "announcement", title: "Bienvenue à la maison" } });
  expect(state.updatedAt).toBeGreaterThan(greeted.updatedAt);

  // The next one stays within the item.
  expect(await post("/api/slide/next")).toBeLessThan(300);
  // The outgoing slide stays during the transition, then leaves.
  await output.waitForFunction(() => document.body.innerText.includes("Mercredi 19 h") && !document.body.innerText.includes("Bienvenue à la maison"), undefined, { timeout: 10_000 });
  expect((await serverState()).index).toBe(1);

  await control.close();
  await output.close();
});
