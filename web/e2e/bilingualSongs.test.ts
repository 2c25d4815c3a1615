// A song in two languages, pasted with its translation in the control room and
// put on air against the real server: the projection on both languages, the
// stream on the first only, the lower third on both. Each page must show
// exactly its choice at every slide change, back and forth.
import { mkdirSync } from "node:fs";
import { join } from "node:path";
import type { Browser, Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import type { LiveState } from "../live/state";
import { packLines } from "../render/fitting";
import { repoRoot, startServerAndBrowser, stopServerAndBrowser, type RunningServer } from "./harness";

const shots = join(repoRoot, "build/shots/bilingual");
mkdirSync(shots, { recursive: true });

let server: RunningServer;
let browser: Browser;

beforeAll(async () => {
  ({ server, browser } = await startServerAndBrowser());
});

afterAll(() => stopServerAndBrowser({ server, browser }));

// Our own French words over the first verses of a public-domain English hymn;
// the third verse has no English, the chorus is ours in both.
const verse1 = ["Grâce infinie, ô doux accord,", "qui vint me relever,", "j'étais perdu, je suis trouvé,", "aveugle, je vois clair."];
const verse1En = ["Amazing grace! How sweet the sound", "That saved a wretch like me!", "I once was lost, but now am found;", "Was blind, but now I see."];
const chorus = ["Gloire à toi, Seigneur,", "pour ta grâce sans fin !"];
const chorusEn = ["Glory to you, O Lord,", "for your endless grace!"];
const verse2 = ["C'est la grâce qui m'apprit la crainte,", "la grâce qui m'apaisa ;", "combien précieuse elle parut", "à l'heure où je crus !"];
const verse2En = ["'Twas grace that taught my heart to fear,", "And grace my fears relieved;", "How precious did that grace appear", "The hour I first believed!"];
const verse3 = ["Quand nous serons là-haut", "depuis dix mille ans,", "nos voix diront encore", "sa grâce, comme au premier jour."];

const Title = "Grâce infinie";
const lyrics = [Title, "", "Couplet 1", ...verse1, "", "Refrain", ...chorus, "", "Couplet 2", ...verse2, "", "Refrain", "", "Couplet 3", ...verse3].join("\n");
const translation = ["Verse 1", ...verse1En, "", "Chorus", ...chorusEn, "", "Verse 2", ...verse2En].join("\n");

// The slides the paste gives, in order, with their English.
const slides: { fr: string[]; en: string[] | null }[] = [
  { fr: verse1, en: verse1En },
  { fr: chorus, en: chorusEn },
  { fr: verse2, en: verse2En },
  { fr: chorus, en: chorusEn },
  { fr: verse3, en: null },
];

interface Shown {
  first: string[];
  second: string[];
}

/** The lines of each language on a page, once only one slide is drawn (a leaving one may still fade). */
function readShown(page: Page): Promise<Shown | null> {
  return page.evaluate(() => {
    const layers = document.querySelectorAll(".slide-layer, .banner");
    if (layers.length !== 1) return null;
    const texts = (selector: string) => [...layers[0].querySelectorAll(selector)].map((line) => line.textContent ?? "");
    return {
      first: texts(".slide-song-text:not(.slide-song-second) > div, .banner-body > div"),
      second: texts(".slide-song-second > div, .banner-second-lines > div"),
    };
  });
}

async function expectShown(page: Page, expected: Shown, what: string): Promise<void> {
  const deadline = Date.now() + 8000;
  let shown: Shown | null = null;
  while (Date.now() < deadline) {
    shown = await readShown(page);
    if (JSON.stringify(shown) === JSON.stringify(expected)) break;
    await page.waitForTimeout(50);
  }
  expect({ what, shown }).toEqual({ what, shown: expected });
}

/** Every drawn box of the slide's text lies inside the 1920 × 1080 canvas. */
async function boxesInside(page: Page, selector: string): Promise<{ inside: boolean; count: number }> {
  return page.evaluate((selector) => {
    const boxes = [...document.querySelectorAll(selector)].map((el) => el.getBoundingClientRect());
    return { inside: boxes.every((box) => box.left >= 0 && box.top >= 0 && box.right <= 1920 && box.bottom <= 1080), count: boxes.length };
  }, selector);
}

async function outputPage(path: string): Promise<Page> {
  const page = await browser.newPage({ viewport: { width: 1920, height: 1080 } });
  await page.goto(`${server.base}${path}`);
  await page.evaluate(() => document.fonts.ready.then(() => undefined));
  return page;
}

describe("a bilingual song on three outputs", () => {
  it("pasted with its translation, each output shows its own choice at every slide change", async () => {
    const control = await browser.newPage({ viewport: { width: 1600, height: 940 } });
    await control.goto(`${server.base}/`);
    await control.waitForSelector('[data-testid="control-room"][data-link="online"]');

    // The song and its translation through the paste dialog.
    await control.click('[data-testid="create-paste"]');
    await control.fill('[data-testid="paste-text"]', lyrics);
    await control.fill('[data-testid="paste-translation"]', translation);
    await expect(control.getByTestId("paste-translation-notice").textContent()).resolves.toBe("Le texte compte 5 blocs, la traduction 3 blocs. Sans traduction : Couplet 3.");
    await expect(control.getByTestId("paste-pair").allTextContents()).resolves.toEqual([
      `Couplet 1${verse1[0]}${verse1En[0]}`,
      `Refrain${chorus[0]}${chorusEn[0]}`,
      `Couplet 2${verse2[0]}${verse2En[0]}`,
      `Refrain${chorus[0]}${chorusEn[0]}`,
      `Couplet 3${verse3[0]}— sans traduction —`,
    ]);
    await control.getByTestId("paste-dialog").screenshot({ path: join(shots, "paste-dialog.png") });
    await control.click('[data-testid="paste-save"]');
    await control.waitForSelector('[data-testid="paste-dialog"]', { state: "detached" });

    // The stream shows the slide itself rather than the band, and only French.
    await control.click('[data-testid="dual-look"]');
    await control.getByTestId("open-outputs").click();
    for (const [target, choice] of [["main", "both"], ["stream", "first"], ["lower-third", "both"]] as const) {
      const button = control.locator(`[data-testid="song-language-${target}"] [data-choice="${choice}"]`);
      await button.click();
      await expect(button.getAttribute("aria-pressed")).resolves.toBe("true");
    }
    await control.click('[data-testid="dialog-close"]');
    const state = async () => (await (await fetch(`${server.base}/api/state`)).json()) as LiveState;
    const deadline = Date.now() + 5000;
    while ((await state()).songLanguages?.stream !== "first" && Date.now() < deadline) await new Promise((r) => setTimeout(r, 50));
    expect(await state()).toMatchObject({ dualLook: false, songLanguages: { main: "both", stream: "first", "lower-third": "both" } });

    const main = await outputPage("/output/main");
    const stream = await outputPage("/output/stream");
    const lowerThird = await outputPage("/output/lower-third");

    await control.locator('[data-testid="playlist-row"]').filter({ hasText: Title }).first().locator(".cr-row-main").click();
    await expect(control.locator('[data-testid="slide-card-button"]').count()).resolves.toBe(slides.length);

    // Ten changes, forwards and back, through the untranslated verse and the repeated chorus.
    const order = [0, 1, 2, 4, 2, 1, 0, 3, 4, 2];
    for (const [step, index] of order.entries()) {
      await control.locator('[data-testid="slide-card-button"]').nth(index).click();
      const { fr, en } = slides[index];
      const at = `change ${step + 1}, slide ${index + 1}`;
      await expectShown(main, { first: fr, second: en ?? [] }, `projection, ${at}`);
      await expectShown(stream, { first: fr, second: [] }, `stream, ${at}`);
      await expectShown(lowerThird, { first: en ? packLines(fr, 2) : fr, second: en ? packLines(en, 2) : [] }, `lower third, ${at}`);
      for (const [page, name, selector] of [
        [main, "main", ".slide-song-text"],
        [stream, "stream", ".slide-song-text"],
        [lowerThird, "lower-third", ".banner"],
      ] as const) {
        expect({ at, name, ...(await boxesInside(page, selector)) }).toMatchObject({ at, name, inside: true });
        if (step < 4) await page.screenshot({ path: join(shots, `${String(step + 1).padStart(2, "0")}-${name}-slide${index + 1}.png`) });
      }
    }

    // The translation in the secondary style: italic, smaller and dimmer than the song's own lines.
    await control.locator('[data-testid="slide-card-button"]').nth(0).click();
    await expectShown(main, { first: verse1, second: verse1En }, "projection, back to the first verse");
    const styles = await main.evaluate(() =>
      [".slide-song-text:not(.slide-song-second)", ".slide-song-second"].map((selector) => {
        const style = getComputedStyle(document.querySelector(selector)!);
        return { italic: style.fontStyle, size: parseFloat(style.fontSize), color: style.color };
      }),
    );
    expect(styles[0].italic).toBe("normal");
    expect(styles[1].italic).toBe("italic");
    expect(styles[1].size).toBeLessThan(styles[0].size);
    expect(styles[1].color).not.toBe(styles[0].color);

    // The lyrics editor opens on both languages; side by side, the projection puts them in two columns.
    await control.getByTestId("item-lyrics").click();
    const edited = await control.getByTestId("paste-translation").inputValue();
    // Written as the lyrics are: the chorus each time it is sung.
    expect(edited.split("\n")).toEqual(["Couplet 1", ...verse1En, "", "Refrain", ...chorusEn, "", "Couplet 2", ...verse2En, "", "Refrain", ...chorusEn]);
    await control.selectOption('[data-testid="paste-layout"]', "split");
    await control.click('[data-testid="paste-save"]');
    await control.waitForSelector('[data-testid="paste-dialog"]', { state: "detached" });
    await control.locator('[data-testid="slide-card-button"]').nth(2).click();
    await expectShown(main, { first: verse2, second: verse2En }, "projection, side by side");
    await expect(main.locator('[data-layout="song-split"]').count()).resolves.toBe(1);
    expect(await boxesInside(main, ".slide-song-text")).toEqual({ inside: true, count: 2 });
    await main.screenshot({ path: join(shots, "11-main-split.png") });
    await expectShown(stream, { first: verse2, second: [] }, "stream, after the edit");

    await Promise.all([main.close(), stream.close(), lowerThird.close(), control.close()]);
  });
});
