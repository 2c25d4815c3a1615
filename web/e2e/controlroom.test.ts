// The control room as an operator runs it, in Chromium against the real server,
// on a fresh profile (IndexedDB seeded with the demo service), with the
// projection open beside it on /output/main. The steps build on each other.
import type { Browser, Locator, Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import type { LiveState } from "../live/state";
import { startServerAndBrowser, stopServerAndBrowser, type RunningServer } from "./harness";

let server: RunningServer;
let browser: Browser;
let control: Page;
let output: Page;

const SongText = `Grâce infinie

Couplet 1
Tu m'as trouvé au bord du chemin
Et tu m'as pris par la main

Refrain
Grâce infinie qui me relève
Ton amour est sans fin

Couplet 2
Quand la nuit tombe sur ma route
Ta lumière chasse le doute

Refrain`;

beforeAll(async () => {
  ({ server, browser } = await startServerAndBrowser());
  // One context per page: the projection does not share the control room's storage.
  control = await browser.newPage({ viewport: { width: 1600, height: 940 } });
  output = await browser.newPage({ viewport: { width: 1920, height: 1080 } });
});

afterAll(() => stopServerAndBrowser({ server, browser }));

const byTestId = (page: Page, id: string) => page.locator(`[data-testid="${id}"]`);
const playlistRows = () => byTestId(control, "playlist-row");
const libraryRow = (title: string) => byTestId(control, "library-row").filter({ hasText: title });

async function serverState(): Promise<LiveState> {
  return (await fetch(`${server.base}/api/state`)).json() as Promise<LiveState>;
}

/** The playlist as titles, top to bottom. */
async function playlistTitles(): Promise<string[]> {
  return control.locator('[data-testid="playlist-row"] .cr-row-title').allTextContents();
}

/** Waits until the projection's text holds every `shown` string and none of `gone`; titles are drawn in capitals, so case is ignored. */
async function outputShows(shown: string[], gone: string[] = []): Promise<void> {
  await output.waitForFunction(
    ({ shown, gone }) => {
      const text = document.body.innerText.toLowerCase();
      return shown.every((s) => text.includes(s.toLowerCase())) && gone.every((s) => !text.includes(s.toLowerCase()));
    },
    { shown, gone },
    { timeout: 10_000 },
  );
}

/** Clicks one of a row's hover tools, hovering the row first as a mouse would. */
async function rowTool(row: Locator, tool: string): Promise<void> {
  await row.hover();
  await row.locator(`[data-testid="${tool}"]`).click();
}

async function onAir(): Promise<{ state: string | null; text: string | null }> {
  const pill = byTestId(control, "on-air");
  return { state: await pill.getAttribute("data-state"), text: await pill.textContent() };
}

describe("the control room on a fresh profile", () => {
  it("seeds the demo service and greets the server", async () => {
    await control.goto(`${server.base}/`);
    await control.waitForSelector('[data-testid="control-room"][data-link="online"]');
    expect(await control.title()).toBe("Corvela — Régie");
    expect(await playlistTitles()).toEqual(["Le culte commence dans 5 min", "Bienvenue", "Tu es la lumière", "Jean 3:16-18 · LSG + KJV", "Psaumes 23:1-4 · LSG + KJV"]);
    await expect(byTestId(control, "library-row").count()).resolves.toBe(5);
    // The first entry is selected; nothing is live.
    await expect(byTestId(control, "item-view").locator('[data-testid="item-title"]').inputValue()).resolves.toBe("Le culte commence dans 5 min");
    expect(await onAir()).toEqual({ state: "idle", text: "ON AIR" });

    await output.goto(`${server.base}/output/main`);
    await output.waitForSelector(".program-view");
    expect(await output.evaluate(() => document.body.innerText)).not.toContain("Bienvenue à la maison");
  });

  it("creates an announcement and a countdown at the end of the playlist, each selected", async () => {
    for (const [button, title] of [
      ["create-announcement", "Nouvelle annonce"],
      ["create-countdown", "Compte à rebours 5 min"],
    ] as const) {
      const before = await playlistRows().count();
      await byTestId(control, button).click();
      await control.waitForFunction((count) => document.querySelectorAll('[data-testid="playlist-row"]').length === count, before + 1);
      const last = playlistRows().last();
      await expect(last.locator(".cr-row-title").textContent()).resolves.toBe(title);
      await expect(last.getAttribute("data-selected")).resolves.toBe("true");
      // In view, even below the rows that fit.
      await expect.poll(() => last.evaluate((row) => {
        const list = row.closest('[role="list"]')!.getBoundingClientRect();
        const box = row.getBoundingClientRect();
        return box.top >= list.top - 1 && box.bottom <= list.bottom + 1;
      })).toBe(true);
      await expect(byTestId(control, "item-title").inputValue()).resolves.toBe(title);
      await expect(libraryRow(title).count()).resolves.toBe(1);
    }
    expect(await byTestId(control, "playlist-count").textContent()).toBe("7");
  });

  it("pastes a song with section headers and saves it as a new song", async () => {
    await byTestId(control, "create-paste").click();
    await byTestId(control, "paste-text").fill(SongText);
    // The split follows the text: a header-only block repeats the refrain.
    await control.waitForFunction(() => document.querySelectorAll('[data-testid="paste-card"]').length === 4);
    expect(await byTestId(control, "paste-summary").innerText()).toBe("4 diapositives · chant détecté");
    expect(await byTestId(control, "paste-chip").allTextContents()).toEqual(["Couplet", "Refrain"]);
    expect(await byTestId(control, "paste-title").getAttribute("placeholder")).toBe("Grâce infinie");

    await byTestId(control, "paste-save").click();
    await control.waitForSelector('[data-testid="paste-dialog"]', { state: "detached" });
    expect(await byTestId(control, "control-notice").textContent()).toBe("« Grâce infinie » créé · 4 diapositives");
    expect((await playlistTitles()).at(-1)).toBe("Grâce infinie");
    expect(await byTestId(control, "item-title").inputValue()).toBe("Grâce infinie");
    expect(await byTestId(control, "slide-card").count()).toBe(4);
  });

  it("edits the song's lyrics and updates the same song", async () => {
    await byTestId(control, "item-lyrics").click();
    const text = byTestId(control, "paste-text");
    // The dialog opens on the song's own lyrics.
    expect(await text.inputValue()).toContain("Tu m'as trouvé au bord du chemin");
    await text.fill(`${SongText}\n\nPont\nGloire, gloire à toi\nPour toujours`);
    await control.waitForFunction(() => document.querySelectorAll('[data-testid="paste-card"]').length === 5);
    await byTestId(control, "paste-save").click();
    await control.waitForSelector('[data-testid="paste-dialog"]', { state: "detached" });
    await control.waitForFunction(() => document.querySelector('[data-testid="control-notice"]')?.textContent === "Paroles mises à jour");
    expect(await byTestId(control, "slide-card").count()).toBe(5);
    // Updated in place: still one song of that name in the library and the playlist.
    expect(await libraryRow("Grâce infinie").count()).toBe(1);
    expect((await playlistTitles()).filter((title) => title === "Grâce infinie")).toHaveLength(1);
  });

  it("goes live by clicking a card, and the projection follows", async () => {
    const cards = byTestId(control, "slide-card");
    await cards.nth(0).locator('[data-testid="slide-card-button"]').click();
    await outputShows(["Tu m'as trouvé au bord du chemin"]);
    await expect(cards.nth(0).getAttribute("data-live")).resolves.toBe("true");
    expect(await onAir()).toEqual({ state: "live", text: "ON AIR" });
    expect(await byTestId(control, "program-caption").textContent()).toBe("Couplet 1· Grâce infinie");

    await cards.nth(4).locator('[data-testid="slide-card-button"]').click();
    await outputShows(["Gloire, gloire à toi"], ["Tu m'as trouvé au bord du chemin"]);
    await expect(cards.nth(0).getAttribute("data-live")).resolves.toBeNull();
    await expect(cards.nth(4).locator(".cr-live-badge").textContent()).resolves.toBe("LIVE");
    expect(await playlistRows().filter({ hasText: "Grâce infinie" }).getAttribute("data-live")).toBe("true");
  });

  it("moves and removes playlist rows, a duplicated item included", async () => {
    // The live song added a second time: both occurrences carry the live dot.
    await rowTool(libraryRow("Grâce infinie"), "library-add");
    await control.waitForFunction(() => document.querySelectorAll('[data-testid="playlist-row"]').length === 9);
    const songRows = playlistRows().filter({ hasText: "Grâce infinie" });
    await expect(songRows.count()).resolves.toBe(2);
    await expect(control.locator('[data-testid="playlist-row"] [data-testid="playlist-live-dot"]').count()).resolves.toBe(2);

    const start = await playlistTitles();
    expect(start.slice(-3)).toEqual(["Compte à rebours 5 min", "Grâce infinie", "Grâce infinie"]);

    // Up from the end: the second occurrence passes the first, then the countdown.
    await rowTool(playlistRows().nth(8), "playlist-move-up");
    await rowTool(playlistRows().nth(7), "playlist-move-up");
    await control.waitForFunction(
      () => [...document.querySelectorAll('[data-testid="playlist-row"] .cr-row-title')].map((e) => e.textContent).slice(-3).join("|") === "Grâce infinie|Compte à rebours 5 min|Grâce infinie",
    );
    // Down from the top: the countdown of the demo trades places with "Bienvenue".
    await rowTool(playlistRows().nth(0), "playlist-move-down");
    await control.waitForFunction(() => document.querySelector('[data-testid="playlist-row"] .cr-row-title')?.textContent === "Bienvenue");

    // A hover tool never selects its row.
    const selectedBefore = await byTestId(control, "item-title").inputValue();
    expect(selectedBefore).toBe("Grâce infinie");

    // Remove the last occurrence: the other one stays, still live, and the projection is untouched.
    await rowTool(playlistRows().nth(8), "playlist-remove");
    await control.waitForFunction(() => document.querySelectorAll('[data-testid="playlist-row"]').length === 8);
    const reordered = [
      "Bienvenue",
      "Le culte commence dans 5 min",
      "Tu es la lumière",
      "Jean 3:16-18 · LSG + KJV",
      "Psaumes 23:1-4 · LSG + KJV",
      "Nouvelle annonce",
      "Grâce infinie",
      "Compte à rebours 5 min",
    ];
    expect(await playlistTitles()).toEqual(reordered);
    expect(await playlistRows().filter({ hasText: "Grâce infinie" }).getAttribute("data-live")).toBe("true");
    expect(await byTestId(control, "item-title").inputValue()).toBe("Grâce infinie");
    await outputShows(["Gloire, gloire à toi"]);

    // The order is stored: a reload shows the same playlist.
    await control.reload();
    await control.waitForSelector('[data-testid="control-room"][data-link="online"]');
    expect(await playlistTitles()).toEqual(reordered);
  });

  it("deletes a library item only after the browser's confirmation", async () => {
    const messages: string[] = [];
    control.once("dialog", (dialog) => {
      messages.push(dialog.message());
      void dialog.dismiss();
    });
    await rowTool(libraryRow("Nouvelle annonce"), "library-delete");
    expect(messages).toEqual(["Supprimer « Nouvelle annonce » de la bibliothèque ?"]);
    expect(await libraryRow("Nouvelle annonce").count()).toBe(1);

    control.once("dialog", (dialog) => {
      messages.push(dialog.message());
      void dialog.accept();
    });
    await rowTool(libraryRow("Nouvelle annonce"), "library-delete");
    await control.waitForFunction(() => ![...document.querySelectorAll('[data-testid="library-row"]')].some((row) => row.textContent?.includes("Nouvelle annonce")));
    expect(messages).toHaveLength(2);
    // Gone from the playlist too.
    expect(await playlistTitles()).not.toContain("Nouvelle annonce");
    expect(await byTestId(control, "playlist-count").textContent()).toBe("7");
  });

  it("clamps the countdown's minutes in the slide editor and saves them into that countdown", async () => {
    await playlistRows().filter({ hasText: "Compte à rebours 5 min" }).locator(".cr-row-main").click();
    await byTestId(control, "item-edit").click();
    const minutes = byTestId(control, "slide-editor-minutes");
    expect(await minutes.inputValue()).toBe("5");
    for (const [typed, shown] of [
      ["0", "1"],
      ["500", "180"],
    ]) {
      await minutes.fill(typed);
      await expect(minutes.inputValue()).resolves.toBe(shown);
    }
    await byTestId(control, "slide-editor-save").click();
    await control.waitForSelector('[data-testid="slide-editor"]', { state: "detached" });
    expect(await control.locator('[data-testid="slide-card"] .cr-slide-card-label').textContent()).toBe("180:00");

    await byTestId(control, "slide-card-button").click();
    await outputShows(["Le culte commence dans"], ["Gloire, gloire à toi"]);
    await output.waitForFunction(() => /\b1(80:00|79:5\d)\b/.test(document.body.innerText));
    expect((await serverState()).program).toMatchObject({ kind: "countdown", countdownSec: 10_800, label: "180:00" });
  });

  it("shows Dual-Look and blackout on the on-air pill, the projection following", async () => {
    const dualLook = byTestId(control, "dual-look");
    const wasOn = (await dualLook.getAttribute("aria-checked")) === "true";
    await dualLook.click();
    await expect(dualLook.getAttribute("aria-checked")).resolves.toBe(String(!wasOn));
    // Dual-Look changes the stream's look, not what is on air.
    expect(await onAir()).toEqual({ state: "live", text: "ON AIR" });
    await expect.poll(async () => (await serverState()).dualLook).toBe(!wasOn);
    await outputShows(["Le culte commence dans"]);

    await byTestId(control, "transport-blackout").click();
    expect(await onAir()).toEqual({ state: "black", text: "NOIR" });
    await output.waitForSelector('.blackout-veil[data-blackout="true"]');

    await byTestId(control, "transport-blackout").click();
    expect(await onAir()).toEqual({ state: "live", text: "ON AIR" });
    await output.waitForSelector('.blackout-veil[data-blackout="false"]');
    await outputShows(["Le culte commence dans"]);

    // Blackout over a cleared screen still reads "NOIR"; clearing it leaves the room idle.
    await byTestId(control, "transport-clear").click();
    expect(await onAir()).toEqual({ state: "idle", text: "ON AIR" });
    await outputShows([], ["Le culte commence dans"]);
    await byTestId(control, "transport-blackout").click();
    expect(await onAir()).toEqual({ state: "black", text: "NOIR" });
    await byTestId(control, "transport-blackout").click();
    expect(await onAir()).toEqual({ state: "idle", text: "ON AIR" });
    await output.waitForSelector('.blackout-veil[data-blackout="false"]');
  });
});
