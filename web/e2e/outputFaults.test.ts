// What the stage, the green key and split scripture look like at 1920 × 1080,
// measured on the rendered page and on its screenshot: every stage line in the
// free area, nothing but the key colour around the chroma text and its marks
// and the key never blended into them (also while the program changes), and
// split columns that start on one line.
import { mkdirSync } from "node:fs";
import { join } from "node:path";
import { inflateSync } from "node:zlib";
import type { Browser, Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import type { Slide } from "../content/model";
import { defaultLiveState, type LiveState } from "../live/state";
import { StageTextSize } from "../render/stageText";
import { openStandInControl, repoRoot, startServerAndBrowser, stopServerAndBrowser, type RunningServer, type StandInControl } from "./harness";
import { announcement, countdown } from "./outputSlides";

const shots = join(repoRoot, "build/shots");
mkdirSync(shots, { recursive: true });

let server: RunningServer;
let browser: Browser;
let control: StandInControl;

beforeAll(async () => {
  ({ server, browser } = await startServerAndBrowser());
  control = await openStandInControl(browser, server.base);
});

afterAll(() => stopServerAndBrowser({ server, browser }));

let stamp = Date.now();
function withProgram(program: Slide, over: Partial<LiveState> = {}): LiveState {
  stamp += 1000;
  return { ...defaultLiveState(stamp), program, index: 0, programAt: Date.now(), item: { id: "i1", title: "Culte", slides: [] }, ...over, updatedAt: stamp };
}

/** Publishes, then opens a fresh page that takes the state from the server's greeting and lets entrances settle. */
async function showOn(path: string, state: LiveState, prepare?: (page: Page) => Promise<void>): Promise<Page> {
  await control.publishKept(state);
  const page = await browser.newPage({ viewport: { width: 1920, height: 1080 } });
  await prepare?.(page);
  await page.goto(`${server.base}${path}`);
  await page.evaluate(() => document.fonts.ready.then(() => undefined));
  await page.waitForTimeout(900);
  return page;
}

/** RGBA pixels of an 8-bit, non-interlaced RGB or RGBA PNG (what Chromium's screenshots are). */
function decodePng(png: Buffer): { width: number; height: number; rgba: Uint8Array } {
  let at = 8;
  let width = 0;
  let height = 0;
  let colourType = 0;
  const data: Buffer[] = [];
  while (at < png.length) {
    const length = png.readUInt32BE(at);
    const type = png.toString("latin1", at + 4, at + 8);
    const body = png.subarray(at + 8, at + 8 + length);
    if (type === "IHDR") {
      width = body.readUInt32BE(0);
      height = body.readUInt32BE(4);
      colourType = body[9];
      if (body[8] !== 8 || body[12] !== 0 || (colourType !== 2 && colourType !== 6)) throw new Error("unsupported PNG");
    } else if (type === "IDAT") data.push(body);
    at += 12 + length;
  }
  const channels = colourType === 6 ? 4 : 3;
  const stride = width * channels;
  const raw = inflateSync(Buffer.concat(data));
  const rows = new Uint8Array(stride * height);
  for (let y = 0; y < height; y++) {
    const filter = raw[y * (stride + 1)];
    const line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    const out = rows.subarray(y * stride, (y + 1) * stride);
    const above = y > 0 ? rows.subarray((y - 1) * stride, y * stride) : new Uint8Array(stride);
    for (let x = 0; x < stride; x++) {
      const left = x >= channels ? out[x - channels] : 0;
      const up = above[x];
      const upLeft = x >= channels ? above[x - channels] : 0;
      let predictor = 0;
      if (filter === 1) predictor = left;
      else if (filter === 2) predictor = up;
      else if (filter === 3) predictor = (left + up) >> 1;
      else if (filter === 4) {
        const p = left + up - upLeft;
        const [pa, pb, pc] = [Math.abs(p - left), Math.abs(p - up), Math.abs(p - upLeft)];
        predictor = pa <= pb && pa <= pc ? left : pb <= pc ? up : upLeft;
      }
      out[x] = (line[x] + predictor) & 255;
    }
  }
  const rgba = new Uint8Array(width * height * 4);
  for (let i = 0; i < width * height; i++) {
    rgba.set(rows.subarray(i * channels, i * channels + 3), i * 4);
    rgba[i * 4 + 3] = channels === 4 ? rows[i * channels + 3] : 255;
  }
  return { width, height, rgba };
}

interface Box {
  left: number;
  top: number;
  right: number;
  bottom: number;
}

/** The line boxes of every piece of text under `selector`, from Range client rects. */
function lineBoxes(page: Page, selector: string): Promise<Box[]> {
  return page.evaluate((selector) => {
    const boxes: Box[] = [];
    for (const root of document.querySelectorAll(selector)) {
      const walker = document.createTreeWalker(root, NodeFilter.SHOW_TEXT);
      for (let node = walker.nextNode(); node; node = walker.nextNode()) {
        if (!node.textContent?.trim()) continue;
        const range = document.createRange();
        range.selectNodeContents(node);
        for (const r of range.getClientRects()) if (r.width > 0) boxes.push({ left: r.left, top: r.top, right: r.right, bottom: r.bottom });
      }
    }
    return boxes;
  }, selector);
}

/** Visual rows of a text: distinct line tops, since one row may hold several rects. */
const rowCount = (boxes: Box[]) => new Set(boxes.map((b) => Math.round(b.top))).size;

const line40 = (n: number) => `Ligne ${n} de la louange, chantée ensemble !`.slice(0, 40).padEnd(40, ".");
const song = (id: string, lines: string[]): Slide => ({ id, kind: "song", section: "verse", label: "Couplet 1", text: { lines } });
const nextSlide = song("next", ["Alléluia, gloire à toi", "Pour toujours"]);
const passageWords = (length: number) =>
  "Car Dieu a tant aimé le monde qu'il a donné son Fils unique, afin que quiconque croit en lui ne périsse point, mais qu'il ait la vie éternelle. "
    .repeat(20)
    .slice(0, length)
    .trim();
const scripture = (id: string, length: number): Slide => ({
  id,
  kind: "scripture",
  section: "scripture",
  label: "Jean 3:16",
  text: { lines: [passageWords(length)], reference: "Jean 3:16", version: "LSG" },
});
const threeLineMessage = "Après ce chant, on enchaîne directement sur la prière : pas d'annonce, le pasteur monte tout de suite, merci de rester sur scène";

describe("stage display: every line of the current slide between the top bar (and message) and the next box", () => {
  it.each([
    ["4 lines of 40 characters", song("st-4x40", [1, 2, 3, 4].map(line40)), "", "centre"],
    ["8 lines", song("st-8", [1, 2, 3, 4, 5, 6, 7, 8].map(line40)), "", "centre"],
    ["8 lines and a 3-line message", song("st-8m", [1, 2, 3, 4, 5, 6, 7, 8].map(line40)), threeLineMessage, "centre"],
    ["a long scripture", scripture("st-scripture", 420), "", "centre"],
  ])("%s", async (name, slide, message, fit) => {
    const page = await showOn("/stage", withProgram(slide, { next: nextSlide, stage: { message, timer: { running: false, startedAt: null, elapsedMs: 0 } } }));
    const area = await page.evaluate(() => {
      const box = (selector: string) => document.querySelector(selector)?.getBoundingClientRect() ?? null;
      const above = box(".stage-message") ?? box(".stage-top")!;
      return {
        top: above.bottom,
        bottom: box(".stage-next")!.top,
        fit: document.querySelector<HTMLElement>(".stage-current")!.dataset.fit,
        size: parseFloat(getComputedStyle(document.querySelector(".stage-current-text")!).fontSize),
        messageRows: (() => {
          const el = document.querySelector(".stage-message");
          return el ? Math.round((el.clientHeight - 2 * 19.2) / (parseFloat(getComputedStyle(el).fontSize) * 1.25)) : 0;
        })(),
      };
    });
    const lines = await lineBoxes(page, ".stage-current-text");
    const outside = lines.filter((b) => b.top < area.top || b.bottom > area.bottom || b.left < 0 || b.right > 1920);
    expect({ outside, fit: area.fit }).toEqual({ outside: [], fit });
    // Every entry of the slide shows, none cut; the type stays at or above the stage's floor.
    expect(rowCount(lines)).toBeGreaterThanOrEqual(slide.text.lines.length);
    expect(area.size).toBeGreaterThanOrEqual(StageTextSize.smallest * 19.2);
    if (message) expect(area.messageRows).toBe(3);
    const file = `stage-${name.replaceAll(/[^a-z0-9]+/gi, "-").toLowerCase()}`;
    await page.screenshot({ path: join(shots, `16-${file}.png`) });
    await page.close();
  });

  it("text too long even at the floor starts at the top, so its first lines stay", async () => {
    const page = await showOn("/stage", withProgram(scripture("st-overflow", 2800), { next: nextSlide }));
    const seen = await page.evaluate(() => ({
      fit: document.querySelector<HTMLElement>(".stage-current")!.dataset.fit,
      size: parseFloat(getComputedStyle(document.querySelector(".stage-current-text")!).fontSize),
      areaTop: document.querySelector(".stage-current")!.getBoundingClientRect().top + 2 * 19.2,
    }));
    const [first] = await lineBoxes(page, ".stage-current-text");
    expect(seen).toMatchObject({ fit: "top", size: StageTextSize.smallest * 19.2 });
    expect(Math.abs(first.top - seen.areaTop)).toBeLessThan(8);
    await page.close();
  });

  it("a message arriving on an open page shrinks the slide to stay clear of it", async () => {
    const slide = song("st-live", [1, 2, 3, 4, 5, 6].map(line40));
    const page = await showOn("/stage", withProgram(slide, { next: nextSlide }));
    await control.publish(withProgram(slide, { next: nextSlide, stage: { message: threeLineMessage, timer: { running: false, startedAt: null, elapsedMs: 0 } } }));
    await page.waitForSelector(".stage-message");
    await page.waitForTimeout(800);
    const messageBottom = await page.evaluate(() => document.querySelector(".stage-message")!.getBoundingClientRect().bottom);
    const lines = await lineBoxes(page, ".stage-current-text");
    expect(lines.filter((b) => b.top < messageBottom)).toEqual([]);
    await page.close();
  });
});

const lsg =
  "Car Dieu a tant aimé le monde qu'il a donné son Fils unique, afin que quiconque croit en lui ne périsse point, mais qu'il ait la vie éternelle.";
const kjv = "For God so loved the world, that he gave his only begotten Son.";
const twoVersions = (layout: "split" | "stacked"): Slide => ({
  id: `jn-3-16-${layout}`,
  kind: "scripture",
  section: "scripture",
  label: "Jean 3:16",
  text: { lines: [lsg], reference: "Jean 3:16", version: "LSG" },
  secondary: { lines: [kjv], reference: "John 3:16", version: "KJV" },
  dualLayout: layout,
});

const bare = { dualLook: false };

/** What the green output draws besides text; their boxes may hold picture. */
const ChromaMarks = ".banner, .scripture-pill, .scripture-short-rule, .scripture-hairline, .slide-announcement-rule, .countdown-ring, .scripture-column + .scripture-column";

type Png = ReturnType<typeof decodePng>;

/**
 * One frozen moment shot twice: on the key colour, and with the key swapped
 * for magenta. A pixel the swap does not change is picture; one that is the
 * key in both is the key; anything else lets the key show through.
 */
async function keyShots(page: Page, file: string): Promise<{ keyed: Png; swapped: Png }> {
  await page.evaluate(() => {
    for (const animation of document.getAnimations()) animation.pause();
  });
  const keyed = decodePng(await page.screenshot({ path: join(shots, file) }));
  await page.addStyleTag({ content: ".overlay-view.is-chroma { background: #ff00ff !important; }" });
  const swapped = decodePng(await page.screenshot());
  return { keyed, swapped };
}

/**
 * Pixels a keyer would get wrong: picture outside the text and the marks
 * (`outside`), and key blended anywhere but on a pixel beside picture, which
 * is an anti-aliased edge (`soft`: shadows, glows, alpha fills, half-faded text).
 */
async function keyingFaults(page: Page, { keyed, swapped }: { keyed: Png; swapped: Png }) {
  const marks = await page.evaluate(
    (selector) =>
      [...document.querySelectorAll(selector)].map((el) => {
        // A rounded end's anti-aliasing may reach a pixel past the box.
        const r = el.getBoundingClientRect();
        return { left: r.left - 1, top: r.top - 1, right: r.right + 1, bottom: r.bottom + 1 };
      }),
    ChromaMarks,
  );
  // A glyph's anti-aliased edge and its outline may stand a few pixels past its line box.
  const text = (await lineBoxes(page, "[data-layout]")).map((b) => ({ left: b.left - 6, top: b.top - 6, right: b.right + 6, bottom: b.bottom + 6 }));
  const kept = [...marks, ...text];
  const { width, height } = keyed;
  // How much of each pixel is picture: the swap moves a pixel by the share of key in it.
  const cover = new Float32Array(width * height);
  for (let i = 0; i < width * height; i++) {
    let keyShare = 0;
    for (let c = 0; c < 3; c++) keyShare = Math.max(keyShare, Math.abs(keyed.rgba[i * 4 + c] - swapped.rgba[i * 4 + c]) / 255);
    cover[i] = 1 - keyShare;
  }
  // Below a tenth a keyer's clip takes a pixel as key, above nine tenths as picture.
  const faint = 0.1;
  const solid = 0.9;
  const nearSolid = (x: number, y: number) => {
    for (let dy = -2; dy <= 2; dy++) {
      for (let dx = -2; dx <= 2; dx++) {
        const nx = x + dx;
        const ny = y + dy;
        if (nx >= 0 && ny >= 0 && nx < width && ny < height && cover[ny * width + nx] >= solid) return true;
      }
    }
    return false;
  };
  let outside = 0;
  let soft = 0;
  const samples: { outside: number[] | null; soft: number[] | null } = { outside: null, soft: null };
  for (let y = 0; y < height; y++) {
    for (let x = 0; x < width; x++) {
      const at = (y * width + x) * 4;
      const pixel = [x, y, ...keyed.rgba.subarray(at, at + 3)];
      const isKey = keyed.rgba[at] === 0 && keyed.rgba[at + 1] === 255 && keyed.rgba[at + 2] === 0;
      // A pixel the box only partly covers is an edge of the box, blended by design.
      if (!isKey && !kept.some((b) => x + 1 > b.left && x < b.right && y + 1 > b.top && y < b.bottom)) {
        outside += 1;
        samples.outside ??= pixel;
      }
      // A partly covered pixel within two pixels of fully covered picture is
      // an anti-aliased edge, a thin spike of an outline or a narrow gap
      // between two outlines; a shadow, a glow, an alpha fill or half-faded
      // text leaves wider bands, or no picture at all.
      const share = cover[y * width + x];
      if (share <= faint || share >= solid) continue;
      if (!nearSolid(x, y)) {
        soft += 1;
        samples.soft ??= pixel;
      }
    }
  }
  return { text: text.length, outside, soft, samples };
}

const clean = { outside: 0, soft: 0, samples: { outside: null, soft: null } };

describe("chroma keys clean: outside the text and its marks only #00FF00, and the key never blended into the picture", () => {
  it.each([
    ["song", withProgram(song("ch-song", ["Tu es digne de louange", "Seigneur de toute la terre", "Ta grâce nous relève"]), bare)],
    ["banner", withProgram(announcement)],
    ["two-version passage", withProgram(twoVersions("stacked"))],
    ["announcement as text", withProgram(announcement, bare)],
    ["passage as text", withProgram(scripture("ch-single", 140), bare)],
    ["split passage as text", withProgram(twoVersions("split"), bare)],
    ["stacked passage as text", withProgram(twoVersions("stacked"), bare)],
    ["countdown", withProgram(countdown, bare)],
  ])("%s", async (name, state) => {
    // The page's clock stands still for the two shots, so a countdown shows the same second in both.
    const page = await showOn("/output/chroma", state, (page) => page.clock.install());
    await page.clock.pauseAt(await page.evaluate(() => Date.now() + 50));
    const seen = await keyingFaults(page, await keyShots(page, `16-chroma-${name.replaceAll(" ", "-")}.png`));
    expect(seen.text).toBeGreaterThan(0);
    expect(seen).toMatchObject(clean);
    await page.close();
  });
});

describe("chroma keys clean while the program changes", () => {
  const songA = song("ch-a", ["Tu es digne de louange", "Seigneur de toute la terre"]);
  const songB = song("ch-b", ["Ta grâce nous relève", "Ton nom est merveilleux"]);
  const nothingLive = (): LiveState => {
    stamp += 1000;
    return { ...defaultLiveState(stamp), updatedAt: stamp };
  };
  // States are made when the case runs, so each is newer than what the page holds.
  it.each([
    ["a banner entering", nothingLive, () => withProgram(announcement)],
    ["a banner replacing a banner", () => withProgram(songA), () => withProgram(songB)],
    ["text fading in for text", () => withProgram(songA, { ...bare, transition: "fade" }), () => withProgram(songB, { ...bare, transition: "fade" })],
  ])("%s", async (name, from, next) => {
    const page = await showOn("/output/chroma", from());
    const to = next();
    await control.publish(to);
    await page.waitForSelector(`[data-identity^="${to.program!.id}"]`);
    // Whatever animates is caught a tenth of the way in: the slides' curve
    // starts fast, so a fade would stand near 40 % there.
    await page.evaluate(() => {
      for (const animation of document.getAnimations()) {
        animation.pause();
        const duration = animation.effect?.getTiming().duration;
        if (typeof duration === "number") animation.currentTime = duration * 0.1;
      }
    });
    const seen = await keyingFaults(page, await keyShots(page, `16-chroma-${name.replaceAll(" ", "-")}.png`));
    expect(seen.text).toBeGreaterThan(0);
    expect(seen).toMatchObject(clean);
    await page.close();
  });
});

describe("split scripture", () => {
  it("both columns start on one line and the pair is centred as a block, whatever each version wraps to", async () => {
    const page = await showOn("/output/main", withProgram(twoVersions("split")));
    const seen = await page.evaluate(() => {
      const rect = (el: Element) => el.getBoundingClientRect();
      const references = [...document.querySelectorAll(".scripture-column-reference")].map((el) => rect(el).top);
      const paragraphs = [...document.querySelectorAll(".scripture-split .scripture-paragraph")].map((el) => rect(el).height);
      const columns = [...document.querySelectorAll(".scripture-column")].map(rect);
      const top = Math.min(...columns.map((c) => c.top));
      const bottom = Math.max(...columns.map((c) => c.bottom));
      return { references, paragraphs, middle: (top + bottom) / 2 };
    });
    await page.screenshot({ path: join(shots, "16-main-scripture-split.png") });
    // The fixture is only a test if the two versions wrap to different heights.
    expect(Math.abs(seen.paragraphs[0] - seen.paragraphs[1])).toBeGreaterThan(50);
    expect(seen.references).toHaveLength(2);
    expect(Math.abs(seen.references[0] - seen.references[1])).toBeLessThan(1);
    expect(Math.abs(seen.middle - 540)).toBeLessThan(2);
    await page.close();
  });
});
