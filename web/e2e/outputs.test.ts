// The output pages in Chromium against the real server, fed by a stand-in
// control page that publishes live states over the relay.
import { mkdirSync } from "node:fs";
import type { Browser, Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import type { Slide } from "../content/model";
import { defaultLiveState, type LiveState } from "../live/state";
import { openStandInControl, refusingServer, startServerAndBrowser, stopServerAndBrowser, type RunningServer, type StandInControl } from "./harness";
import { announcement, countdown } from "./outputSlides";

const shots = "/tmp/corvela-shots";
mkdirSync(shots, { recursive: true });

let server: RunningServer;
let browser: Browser;
let control: StandInControl;

const publish = (state: LiveState) => control.publish(state);

let stamp = Date.now();
function live(over: Partial<LiveState>): LiveState {
  stamp += 1000;
  return { ...defaultLiveState(stamp), ...over, updatedAt: stamp };
}
function withProgram(program: Slide, over: Partial<LiveState> = {}): LiveState {
  return live({ program, index: 0, programAt: Date.now(), item: { id: "i1", title: "Culte", slides: [] }, ...over });
}

async function openOutput(path: string, size = { width: 1920, height: 1080 }): Promise<Page> {
  const page = await browser.newPage({ viewport: size });
  await page.goto(`${server.base}${path}`);
  await page.evaluate(() => document.fonts.ready.then(() => undefined));
  return page;
}

/** Publish, then open a fresh page so it takes the state from the server's greeting. */
async function showOn(path: string, state: LiveState, size?: { width: number; height: number }): Promise<Page> {
  await control.publishKept(state);
  const page = await openOutput(path, size);
  // Let entrances (0.55 s) settle before looking.
  await page.waitForTimeout(900);
  return page;
}

/** RGBA of points of a PNG, decoded by the browser. */
async function pixels(page: Page, png: Buffer, points: [number, number][]): Promise<number[][]> {
  return page.evaluate(
    async ({ data, points }) => {
      const blob = await (await fetch(`data:image/png;base64,${data}`)).blob();
      const bitmap = await createImageBitmap(blob);
      const canvas = new OffscreenCanvas(bitmap.width, bitmap.height);
      const context = canvas.getContext("2d")!;
      context.drawImage(bitmap, 0, 0);
      return points.map(([x, y]) => [...context.getImageData(x, y, 1, 1).data]);
    },
    { data: png.toString("base64"), points },
  );
}

/**
 * Whether the picture changes between two shots 0.6 s apart, away from the
 * text: the blobs drift by a few pixels in that time.
 */
async function backgroundMoves(page: Page): Promise<boolean> {
  const points: [number, number][] = [];
  for (let x = 60; x < 1920; x += 120) for (const y of [60, 200, 900, 1020]) points.push([x, y]);
  const before = await pixels(page, await page.screenshot(), points);
  await page.waitForTimeout(600);
  const after = await pixels(page, await page.screenshot(), points);
  return before.some((pixel, index) => pixel.some((value, channel) => value !== after[index][channel]));
}

const song: Slide = {
  id: "song-1",
  kind: "song",
  section: "verse",
  label: "Couplet 1 (1/2)",
  text: { lines: ["Tu es digne de louange", "Seigneur de toute la terre", "Ta grâce nous relève", "Ton nom est merveilleux"] },
};
const nextSong: Slide = { ...song, id: "song-2", label: "Refrain", section: "chorus", text: { lines: ["Alléluia, gloire à toi", "Pour toujours"] } };
const passage =
  "Car Dieu a tant aimé le monde qu'il a donné son Fils unique, afin que quiconque croit en lui ne périsse point, mais qu'il ait la vie éternelle.";
const passageEn =
  "For God so loved the world, that he gave his only begotten Son, that whosoever believeth in him should not perish, but have everlasting life.";
const scripture: Slide = {
  id: "jn-3-16",
  kind: "scripture",
  section: "scripture",
  label: "Jean 3:16",
  text: { lines: [passage], reference: "Jean 3:16", version: "LSG" },
};
const dual = (layout: "split" | "stacked"): Slide => ({
  ...scripture,
  id: `jn-3-16-${layout}`,
  secondary: { lines: [passageEn], reference: "John 3:16", version: "KJV" },
  dualLayout: layout,
});

beforeAll(async () => {
  ({ server, browser } = await startServerAndBrowser());
  control = await openStandInControl(browser, server.base);
});

afterAll(() => stopServerAndBrowser({ server, browser }));

describe("main output at 1920 × 1080", () => {
  const outfit = "Outfit Variable normal";
  const fraunces = "Fraunces Variable normal";
  const inter = "Inter Variable normal";
  it.each([
    ["song", song, "song", [outfit]],
    ["scripture-single", scripture, "scripture-single", [fraunces, inter]],
    ["scripture-split", dual("split"), "scripture-split", [fraunces, inter]],
    ["scripture-stacked", dual("stacked"), "scripture-stacked", [fraunces, "Fraunces Variable italic", inter]],
    ["announcement", announcement, "announcement", [outfit]],
    ["countdown", countdown, "countdown", [outfit]],
  ])("shows %s with the shipped fonts, inside the canvas", async (name, slide, layout, faces) => {
    const page = await showOn("/output/main", withProgram(slide));
    const view = page.locator(`[data-layout="${layout}"]`);
    await expect(view.count()).resolves.toBe(1);
    // The pointer goes two seconds after it last moved.
    await page.waitForFunction(() => document.documentElement.classList.contains("output-pointer-hidden"), null, { timeout: 5000 });
    const check = await page.evaluate(() => {
      const texts = [...document.querySelectorAll<HTMLElement>("[data-layout] *")].filter((el) => el.childElementCount === 0 && el.textContent);
      const boxes = texts.map((el) => el.getBoundingClientRect());
      return {
        title: document.title,
        loaded: [...new Set([...document.fonts].filter((f) => f.status === "loaded").map((f) => `${f.family.replaceAll('"', "")} ${f.style}`))],
        inside: boxes.every((b) => b.left >= 0 && b.right <= 1920 && b.top >= 0 && b.bottom <= 1080),
        cursor: getComputedStyle(document.body).cursor,
      };
    });
    expect(check).toMatchObject({ title: "Corvela — main", inside: true, cursor: "none" });
    expect(check.loaded).toEqual(expect.arrayContaining(faces));
    await page.screenshot({ path: `${shots}/main-${name}.png` });
    await page.close();
  });

  it("a countdown counts down on the page's own clock", async () => {
    const page = await showOn("/output/main", withProgram(countdown, { programAt: Date.now() - 61_000 }));
    await expect(page.locator(".countdown-number").textContent()).resolves.toMatch(/^3:5\d$/);
    await page.close();
  });

  it("shows the logo screen and, opened during a blackout, is black at once", async () => {
    const logo = await showOn("/output/main", withProgram(song, { logo: true, brand: { name: "Église de la Source", tagline: "Bienvenue à tous" } }));
    await expect(logo.locator(".logo-screen-name").textContent()).resolves.toBe("Église de la Source");
    await expect(logo.locator('[data-layout="song"]').count()).resolves.toBe(0);
    await logo.screenshot({ path: `${shots}/main-logo.png` });
    await logo.close();

    await control.publishKept(withProgram(song, { blackout: true }));
    const page = await browser.newPage({ viewport: { width: 1920, height: 1080 } });
    await page.goto(`${server.base}/output/main`);
    await page.waitForSelector('[data-layout="song"]');
    const veil = await page.evaluate(() => {
      const el = document.querySelector<HTMLElement>(".blackout-veil")!;
      return { opacity: getComputedStyle(el).opacity, running: el.getAnimations().length };
    });
    expect(veil).toEqual({ opacity: "1", running: 0 });
    const shot = await page.screenshot({ path: `${shots}/main-blackout.png` });
    expect(await pixels(page, shot, [[960, 540], [100, 100]])).toEqual([[0, 0, 0, 255], [0, 0, 0, 255]]);

    // Lifting the blackout on an open page fades; the background, which stopped
    // painting under the veil, moves again at once.
    await page.waitForTimeout(800);
    await publish(withProgram(song, { blackout: false }));
    await page.waitForFunction(() => getComputedStyle(document.querySelector(".blackout-veil")!).opacity !== "1");
    const lifting = await page.evaluate(() => document.querySelector(".blackout-veil")!.getAnimations().map((a) => (a as CSSTransition).transitionProperty));
    expect(lifting).toEqual(["opacity"]);
    await page.waitForTimeout(600);
    expect(await backgroundMoves(page)).toBe(true);
    await page.close();
  });

  it.each([
    ["fade", 2],
    ["slide", 2],
    ["zoom", 2],
    ["cut", 1],
  ] as const)("a slide change with %s shows %i text layer(s) right after it", async (transition, layers) => {
    const page = await showOn("/output/main", withProgram(song, { transition }));
    await publish(withProgram(nextSong, { transition }));
    await page.waitForFunction(() => document.querySelector('[data-identity="song-2"]'));
    expect(await page.locator("[data-layout]").count()).toBe(layers);
    // The leaving layer goes once its exit (at most 0.55 s) ends; a loaded machine may end it late.
    await page.waitForFunction(() => document.querySelectorAll("[data-layout]").length === 1, undefined, { timeout: 5000 });
    expect(await page.locator("[data-layout]").count()).toBe(1);
    await page.close();
  });

  it("before any slide shows the moving default background and no text", async () => {
    await publish(live({}));
    const page = await showOn("/output/main", live({}));
    const info = await page.evaluate(() => ({
      moving: document.querySelectorAll('[data-background="preset-animated"] canvas').length,
      text: document.querySelectorAll("[data-layout]").length,
    }));
    expect(info).toEqual({ moving: 1, text: 0 });
    expect(await backgroundMoves(page)).toBe(true);
    await page.screenshot({ path: `${shots}/main-default.png` });
    await page.close();
  });
});

describe("stream, lower-third and chroma", () => {
  it.each([
    ["stream-banner", "/output/stream", withProgram(scripture), "banner"],
    ["stream-text", "/output/stream", withProgram(song, { dualLook: false }), "song"],
    ["lower-third", "/output/lower-third", withProgram(announcement, { dualLook: false }), "banner"],
  ])("%s is transparent outside the text", async (name, path, state, layout) => {
    const page = await showOn(path, state);
    await expect(page.locator(`[data-layout="${layout}"]`).count()).resolves.toBe(1);
    expect(await page.evaluate(() => document.body.classList.contains("transparent"))).toBe(true);
    const shot = await page.screenshot({ path: `${shots}/${name}.png`, omitBackground: true });
    const box = (await page.locator(`[data-layout="${layout}"] ${layout === "banner" ? "" : ".slide-song-text"}`.trim()).boundingBox())!;
    const inside: [number, number] = [Math.round(box.x + 40), Math.round(box.y + box.height / 2)];
    const [topLeft, topRight, middleTop, bottomLeft, inBox] = await pixels(page, shot, [[5, 5], [1915, 5], [960, 20], [5, 1075], inside]);
    expect([topLeft[3], topRight[3], middleTop[3], bottomLeft[3]]).toEqual([0, 0, 0, 0]);
    if (layout === "banner") expect(inBox[3]).toBeGreaterThan(150);
    await page.close();
  });

  it("chroma in a 1000 × 1000 window is a green 16:9 band between black bars", async () => {
    const page = await showOn("/output/chroma", withProgram(song), { width: 1000, height: 1000 });
    expect(await page.title()).toBe("Corvela — chroma");
    const shot = await page.screenshot({ path: `${shots}/chroma-1000.png` });
    const [top, bandTop, band, bandBottom, bottom] = await pixels(page, shot, [[500, 200], [500, 225], [40, 400], [980, 770], [500, 800]]);
    expect(top).toEqual([0, 0, 0, 255]);
    expect(bottom).toEqual([0, 0, 0, 255]);
    // Screenshots may round the key colour by one step.
    for (const [r, g, b, a] of [bandTop, band, bandBottom]) expect([r <= 2, g >= 253, b <= 2, a]).toEqual([true, true, true, 255]);
    // The banner is opaque there, not blurred glass.
    expect(await page.evaluate(() => getComputedStyle(document.querySelector(".banner")!).backgroundColor)).toBe("rgb(11, 13, 18)");
    await page.close();
  });
});

describe("stage display", () => {
  it("shows clock, stopwatch, message and next slide; /stage and /output/stage are the same page", async () => {
    const state = withProgram(song, {
      next: nextSong,
      blackout: true,
      stage: { message: "Encore un refrain, puis la prière", timer: { running: false, startedAt: null, elapsedMs: 754_400 } },
    });
    const pages: Record<string, string> = {};
    for (const path of ["/stage", "/output/stage"]) {
      const page = await showOn(path, state);
      const seen = await page.evaluate(() => {
        const text = (selector: string) => document.querySelector(selector)?.textContent ?? null;
        return {
          clock: text(".stage-clock"),
          stopwatch: text(".stage-stopwatch"),
          message: text(".stage-message"),
          current: text(".stage-current-text"),
          nextHeading: text(".stage-next-heading"),
          next: text(".stage-next-text"),
          pill: text(".stage-pill"),
          badge: text(".stage-badge"),
          title: document.title,
          clockHeight: parseFloat(getComputedStyle(document.querySelector(".stage-clock")!).fontSize),
        };
      });
      expect(seen.clock).toMatch(/^\d\d:\d\d$/);
      expect(seen).toMatchObject({
        stopwatch: "⏱ 12:34",
        message: "Encore un refrain, puis la prière",
        current: song.text.lines.join("\n"),
        nextHeading: "Suivant · Refrain",
        next: "Alléluia, gloire à toi / Pour toujours",
        pill: "Couplet 1 (1/2)",
        badge: "NOIR",
        title: "Corvela — stage",
        clockHeight: 69.12,
      });
      await page.screenshot({ path: `${shots}/stage${path.replaceAll("/", "-")}.png` });
      pages[path] = await page.evaluate(() => document.querySelector(".stage-view")!.outerHTML.replace(/\d\d:\d\d/g, "#"));
      await page.close();
    }
    expect(pages["/stage"]).toBe(pages["/output/stage"]);
  });

  it("the stopwatch advances between states and the message leaves", async () => {
    const page = await showOn("/output/stage", withProgram(song, { stage: { message: "Bonjour", timer: { running: true, startedAt: Date.now(), elapsedMs: 0 } } }));
    const first = await page.locator(".stage-stopwatch").textContent();
    await page.waitForTimeout(1300);
    expect(await page.locator(".stage-stopwatch").textContent()).not.toBe(first);
    await publish(withProgram(song, { stage: { message: "", timer: { running: false, startedAt: null, elapsedMs: 0 } } }));
    await page.waitForSelector(".stage-message", { state: "detached", timeout: 3000 });
    await page.close();
  });
});


describe("a refused link", () => {
  it.each(["main", "stage"])("on %s shows the notice and never reconnects", async (kind) => {
    const refusing = await refusingServer();
    try {
      const page = await browser.newPage({ viewport: { width: 1280, height: 720 } });
      await page.goto(`${server.base}/output/${kind}?server=http://127.0.0.1:${refusing.port}`);
      await page.getByText("Lien de sortie invalide").waitFor({ timeout: 5000 });
      await expect(page.getByText("La clé de ce lien est absente ou a été changée. Copiez à nouveau l'URL depuis la régie (Sorties).").count()).resolves.toBe(1);
      expect(await page.evaluate(() => getComputedStyle(document.querySelector(".output-denied")!).cursor)).toBe("default");
      // The first retry would come after 400 ms, later ones sooner than 2 s.
      await page.waitForTimeout(2500);
      expect(refusing.attempts()).toBe(1);
      await page.screenshot({ path: `${shots}/denied-${kind}.png` });
      await page.close();
    } finally {
      await refusing.close();
    }
  });
});
