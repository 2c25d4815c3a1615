// The command palette and the window-wide keys in Chromium against the real
// server and store: what the operator types reaches the live state the server
// holds and the projection page shows.
import { mkdirSync } from "node:fs";
import { join } from "node:path";
import type { Browser, BrowserContext, Page } from "playwright-core";
import { afterAll, afterEach, beforeAll, expect, it } from "vitest";
import { addToBrowserStore, songLibrary } from "../../bench/palette/library.mjs";
import type { LiveState } from "../live/state";
import { BackgroundPresets } from "../render/backgroundPresets";
import { repoRoot, startServerAndBrowser, stopServerAndBrowser, type RunningServer } from "./harness";

let server: RunningServer;
let browser: Browser;
let context: BrowserContext | null = null;

beforeAll(async () => {
  ({ server, browser } = await startServerAndBrowser());
});

afterEach(async () => {
  await context?.close();
  context = null;
});

afterAll(() => stopServerAndBrowser({ server, browser }));

const paletteInput = '[data-testid="palette-input"]';

/** A control room of its own (a fresh browser store, seeded with the demonstration service). */
async function openControl(): Promise<Page> {
  context = await browser.newContext({ viewport: { width: 1600, height: 940 } });
  const page = await context.newPage();
  await page.goto(`${server.base}/`);
  await page.waitForSelector('[data-testid="control-room"][data-link="online"]');
  return page;
}

async function serverState(): Promise<LiveState> {
  return (await fetch(`${server.base}/api/state`)).json() as Promise<LiveState>;
}

/** The server's state once it satisfies the check. */
async function stateWhen(check: (state: LiveState) => boolean, what: string): Promise<LiveState> {
  const deadline = Date.now() + 5000;
  for (;;) {
    const state = await serverState();
    if (check(state)) return state;
    if (Date.now() > deadline) throw new Error(`server state never ${what}: ${JSON.stringify(state).slice(0, 400)}`);
    await new Promise((r) => setTimeout(r, 50));
  }
}

/** Lets a key's effect reach the server, so that "nothing happened" is checked after the fact. */
const settle = (page: Page) => page.waitForTimeout(300);
const modalShown = (page: Page) => page.locator('[data-testid="palette"], [role="dialog"]').count();

it("sends a typed reference live from the preferred versions, closes with an empty query, and the projection follows", async () => {
  const page = await openControl();
  const output = await context!.newPage();
  await output.goto(`${server.base}/output/main`);

  await page.keyboard.press("Control+k");
  await page.waitForSelector(paletteInput);
  await page.keyboard.type("Jn 3:16");
  const bible = page.locator('[data-testid="palette-group-bible"]');
  await expect(bible.locator('[data-testid="palette-entry"]').allTextContents()).resolves.toEqual([
    "Afficher Jean 3:16 en directEntrée = en direct",
    "Ouvrir dans le module Bible",
  ]);
  // The highlight went to the first entry shown.
  await expect(page.locator('[data-testid="palette-entry"][data-selected="true"]').getAttribute("data-entry")).resolves.toBe("bible:live");
  // Kept for the record of how the palette looks, once its entrance has settled.
  await page.waitForTimeout(400);
  const shots = join(repoRoot, "build/shots");
  mkdirSync(shots, { recursive: true });
  await page.screenshot({ path: join(shots, "13-palette.png") });
  await page.keyboard.press("Enter");

  const state = await stateWhen((s) => s.program?.kind === "scripture", "showed the passage");
  // LSG first, KJV beside it: the preferences, not a version of the query.
  expect(state.program?.text.lines.join(" ")).toContain("Car Dieu a tant aimé le monde");
  expect(state.program?.secondary?.lines.join(" ")).toContain("For God so loved the world");
  await page.waitForSelector('[data-testid="palette"]', { state: "detached" });
  await output.waitForFunction(() => document.body.innerText.includes("Car Dieu a tant aimé"), undefined, { timeout: 10_000 });

  await page.keyboard.press("Control+k");
  await expect(page.locator(paletteInput).inputValue()).resolves.toBe("");
});

it("keeps the query when closed without running an entry, types Space, and reads « Aucun résultat. »", async () => {
  const page = await openControl();
  await page.click('[data-testid="search-button"]');
  await page.waitForSelector(paletteInput);
  const before = await serverState();
  await page.keyboard.type("Jn");
  await page.keyboard.press("Space");
  await page.keyboard.type("3");
  await expect(page.locator(paletteInput).inputValue()).resolves.toBe("Jn 3");
  await settle(page);
  expect((await serverState()).updatedAt).toBe(before.updatedAt);

  await page.keyboard.press("Escape");
  await page.waitForSelector('[data-testid="palette"]', { state: "detached" });
  await page.keyboard.press("Control+k");
  await expect(page.locator(paletteInput).inputValue()).resolves.toBe("Jn 3");

  await page.locator(paletteInput).fill("qqqqzz");
  await expect(page.locator('[data-testid="palette-empty"]').textContent()).resolves.toBe("Aucun résultat.");
  // A click outside the panel closes it as well.
  await page.mouse.click(20, 900);
  await page.waitForSelector('[data-testid="palette"]', { state: "detached" });
});

it("moves the highlight with wrapping arrows, Home/End and Ctrl+N/P, and runs an action that opens another overlay", async () => {
  const page = await openControl();
  await page.keyboard.press("Control+k");
  await page.locator(paletteInput).fill("ouvrir");
  const selected = () => page.locator('[data-testid="palette-entry"][data-selected="true"]').getAttribute("data-entry");
  const entries = await page.locator('[data-testid="palette-entry"]').evaluateAll((nodes) => nodes.map((node) => node.getAttribute("data-entry")));
  expect(entries.length).toBeGreaterThan(2);
  await expect(selected()).resolves.toBe(entries[0]);
  await page.keyboard.press("ArrowUp");
  await expect(selected()).resolves.toBe(entries.at(-1));
  await page.keyboard.press("ArrowDown");
  await expect(selected()).resolves.toBe(entries[0]);
  await page.keyboard.press("Control+n");
  await expect(selected()).resolves.toBe(entries[1]);
  await page.keyboard.press("Control+j");
  await expect(selected()).resolves.toBe(entries[2]);
  await page.keyboard.press("Control+p");
  await expect(selected()).resolves.toBe(entries[1]);
  await page.keyboard.press("End");
  await expect(selected()).resolves.toBe(entries.at(-1));
  await page.keyboard.press("Home");
  await expect(selected()).resolves.toBe(entries[0]);

  await page.locator(paletteInput).fill("coller");
  await page.keyboard.press("Enter");
  await page.waitForSelector('[data-testid="paste-dialog"]');
  await page.waitForSelector('[data-testid="palette"]', { state: "detached" });
});

/** The highlighted row: its entry, its place in the list, and whether the list shows it and the field points at it. */
function highlighted(page: Page) {
  return page.evaluate(() => {
    const list = document.querySelector('[data-testid="palette-list"]')!;
    const row = list.querySelector('[data-testid="palette-entry"][data-selected="true"]');
    if (!row) return null;
    const view = list.getBoundingClientRect();
    const box = row.getBoundingClientRect();
    return {
      entry: row.getAttribute("data-entry"),
      position: Number(row.getAttribute("aria-posinset")),
      count: Number(row.getAttribute("aria-setsize")),
      shown: box.top >= view.top - 0.5 && box.bottom <= view.bottom + 0.5,
      pointed: document.querySelector('[data-testid="palette-input"]')!.getAttribute("aria-activedescendant") === row.id,
    };
  });
}

it("reaches every entry of a 500-song library: End, arrows wrapping across the whole list, a walk from first to last, the wheel and the pointer", async () => {
  const page = await openControl();
  const songs = songLibrary(500);
  await addToBrowserStore(page, songs);
  await page.waitForSelector('[data-testid="control-room"][data-link="online"]');
  await page.keyboard.press("Control+k");
  await page.waitForSelector(paletteInput);
  const presets = Object.keys(BackgroundPresets);
  const last = `background:${presets.at(-1)}`;

  const first = (await highlighted(page))!;
  expect(first).toMatchObject({ position: 1, shown: true, pointed: true });
  const count = first.count;
  expect(count).toBeGreaterThan(500 + 14 + presets.length - 1);
  // Only the rows near the window are drawn, yet every entry is reachable.
  await expect(page.locator('[data-testid="palette-entry"]').count()).resolves.toBeLessThan(60);
  await page.keyboard.press("End");
  await expect(highlighted(page)).resolves.toEqual({ entry: last, position: count, count, shown: true, pointed: true });
  await page.keyboard.press("ArrowDown");
  await expect(highlighted(page)).resolves.toEqual(first);
  await page.keyboard.press("ArrowUp");
  await expect(highlighted(page)).resolves.toMatchObject({ entry: last, shown: true });
  await page.keyboard.press("Home");
  await expect(highlighted(page)).resolves.toEqual(first);

  // Down through the whole list: every entry once, in order, each one in view as it is highlighted.
  const walked = [first.entry];
  for (let step = 2; step <= count; step++) {
    await page.keyboard.press(step % 2 ? "ArrowDown" : "Control+n");
    const now = (await highlighted(page))!;
    expect(now, `step ${step}`).toMatchObject({ position: step, shown: true, pointed: true });
    walked.push(now.entry);
  }
  expect(new Set(walked).size).toBe(count);
  for (const song of songs) expect(walked).toContain(`item:${song.id}`);
  expect(walked.at(-1)).toBe(last);

  // A query most songs match: End reaches the last match, Home the first.
  await page.locator(paletteInput).fill("seigneur");
  const matches = (await highlighted(page))!;
  expect(matches).toMatchObject({ position: 1, shown: true });
  expect(matches.count).toBeGreaterThan(100);
  await page.keyboard.press("End");
  await expect(highlighted(page)).resolves.toMatchObject({ position: matches.count, count: matches.count, shown: true, pointed: true });
  await page.keyboard.press("ArrowDown");
  await expect(highlighted(page)).resolves.toEqual(matches);

  // The wheel draws the rows it brings into view; pointing at one highlights it and Enter runs it.
  await page.locator(paletteInput).fill("");
  const list = page.locator('[data-testid="palette-list"]');
  await list.hover();
  await page.mouse.wheel(0, 100_000);
  const lastRow = page.locator(`[data-testid="palette-entry"][data-entry="${last}"]`);
  await lastRow.waitFor();
  await expect(list.evaluate((node) => node.scrollTop)).resolves.toBeGreaterThan(500 * 40);
  await lastRow.hover();
  await expect(highlighted(page)).resolves.toMatchObject({ entry: last, shown: true, pointed: true });
  await page.keyboard.press("Enter");
  await stateWhen((s) => s.background.type === "preset" && s.background.id === presets.at(-1), "took the last background");
  await page.waitForSelector('[data-testid="palette"]', { state: "detached" });
});

it("Escape closes only the open dialog, Ctrl+K replaces a dialog and closes the palette again", async () => {
  const page = await openControl();
  await page.keyboard.press("ArrowRight");
  const live = await stateWhen((s) => s.program !== null, "went live");

  await page.click('[data-testid="create-paste"]');
  await page.waitForSelector('[data-testid="paste-dialog"]');
  await page.keyboard.press("Escape");
  await page.waitForSelector('[data-testid="paste-dialog"]', { state: "detached" });
  await settle(page);
  expect((await serverState()).updatedAt).toBe(live.updatedAt);

  // From inside the dialog's text area: the palette takes the dialog's place.
  await page.click('[data-testid="create-paste"]');
  await page.click('[data-testid="paste-text"]');
  await page.keyboard.press("Control+k");
  await page.waitForSelector(paletteInput);
  await expect(page.locator('[data-testid="paste-dialog"]').count()).resolves.toBe(0);
  await page.keyboard.press("Control+k");
  await page.waitForSelector('[data-testid="palette"]', { state: "detached" });
  await expect(modalShown(page)).resolves.toBe(0);

  // With nothing open, Escape clears the program slide.
  await page.keyboard.press("Escape");
  await stateWhen((s) => s.program === null && s.index === -1, "cleared");
});

it("Shift+D toggles Dual-Look while Ctrl+D and Alt+B do nothing; arrows in the library search move the cursor", async () => {
  const page = await openControl();
  const start = await serverState();
  await page.keyboard.press("Shift+D");
  await stateWhen((s) => s.dualLook === !start.dualLook, "toggled Dual-Look");
  await page.keyboard.press("Shift+D");
  const back = await stateWhen((s) => s.dualLook === start.dualLook, "toggled Dual-Look back");
  await page.keyboard.press("Control+d");
  await page.keyboard.press("Alt+b");
  await settle(page);
  expect(await serverState()).toMatchObject({ updatedAt: back.updatedAt, dualLook: start.dualLook, blackout: false });

  const search = page.locator('[data-testid="library-search"]');
  await search.click();
  await page.keyboard.type("grace");
  await page.keyboard.press("ArrowLeft");
  await page.keyboard.press("ArrowLeft");
  await expect(search.evaluate((input: HTMLInputElement) => input.selectionStart)).resolves.toBe(3);
  await page.keyboard.press("ArrowRight");
  await page.keyboard.press("Space");
  await expect(search.evaluate((input: HTMLInputElement) => [input.selectionStart, input.value])).resolves.toEqual([5, "grac e"]);
  await settle(page);
  expect((await serverState()).updatedAt).toBe(back.updatedAt);
});

it("digits send the selected item's slides live, not the live item's, and the projection follows", async () => {
  const page = await openControl();
  const output = await context!.newPage();
  await output.goto(`${server.base}/output/main`);
  // The countdown goes live first; then the two-slide announcement is selected.
  await page.keyboard.press("ArrowRight");
  await stateWhen((s) => s.program?.kind === "countdown", "went live");
  await page.locator('[data-testid="library-row"]', { hasText: "Bienvenue" }).click();
  await page.evaluate(() => (document.activeElement as HTMLElement | null)?.blur());
  await page.keyboard.press("3");
  await settle(page);
  expect((await serverState()).program?.kind).toBe("countdown");
  await page.keyboard.press("2");
  const second = await stateWhen((s) => s.item?.title === "Bienvenue", "went to the announcement");
  expect(second).toMatchObject({ index: 1, program: { title: "Cette semaine" } });
  await output.waitForFunction(() => document.body.innerText.includes("Mercredi 19 h"), undefined, { timeout: 10_000 });
  await page.keyboard.press("1");
  await stateWhen((s) => s.item?.title === "Bienvenue" && s.index === 0, "went to the first slide");
});
