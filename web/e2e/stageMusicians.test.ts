// The stage layouts in Chromium against the real server: the chords stand on
// their syllables in the musicians' layout, a remote's transposition reaches
// every stage page through the control room, no other output ever shows a
// chord, and eight lines stay in view in every layout on common screens.
// Screenshots of each layout go to build/shots/stage.
import { mkdirSync } from "node:fs";
import { join } from "node:path";
import type { Browser, Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import type { Slide } from "../content/model";
import { defaultLiveState, type LiveState } from "../live/state";
import { StageLayoutIds, stageLayoutPath } from "../render/stageLayouts";
import {
  openStandInControl,
  pasteSong,
  repoRoot,
  showSlide,
  startServer,
  startServerAndBrowser,
  stopServerAndBrowser,
  type RunningServer,
} from "./harness";

const shots = join(repoRoot, "build/shots/stage");

let server: RunningServer;
let browser: Browser;

beforeAll(async () => {
  mkdirSync(shots, { recursive: true });
  ({ server, browser } = await startServerAndBrowser());
});

afterAll(() => stopServerAndBrowser({ server, browser }));

// The chords' colour on stage (render.css --stage-chord-color).
const ChordColour = [0x5f, 0xd4, 0xff];

type Size = { width: number; height: number };
const FullHd: Size = { width: 1920, height: 1080 };

async function openPage(path: string, size: Size = FullHd): Promise<Page> {
  const page = await browser.newPage({ viewport: size });
  await page.goto(`${server.base}${path}`);
  await page.evaluate(() => document.fonts.ready.then(() => undefined));
  return page;
}

/** Each chord's left edge against its syllable's first character, and whether it stands above it. */
function chordPlacements(page: Page) {
  return page.evaluate(() =>
    [...document.querySelectorAll(".stage-current-text .stage-chord-piece")].flatMap((piece) => {
      const chord = piece.querySelector(".stage-chord-name");
      const lyric = piece.querySelector(".stage-chord-lyric");
      const text = lyric?.firstChild;
      if (!chord || !text || text.textContent!.trim() === "") return [];
      const range = document.createRange();
      range.setStart(text, 0);
      range.setEnd(text, 1);
      const syllable = range.getBoundingClientRect();
      const box = chord.getBoundingClientRect();
      return [{ chord: chord.textContent, syllable: text.textContent, dx: box.left - syllable.left, above: box.bottom <= lyric!.getBoundingClientRect().top + 1 }];
    }),
  );
}

/** Chords of one line that run into the next one on the same row. */
function collidingChords(page: Page) {
  return page.evaluate(() =>
    [...document.querySelectorAll(".stage-current-text .stage-chord-line")].flatMap((line) => {
      const boxes = [...line.querySelectorAll(".stage-chord-name")].map((el) => ({ name: el.textContent, box: el.getBoundingClientRect() }));
      return boxes.slice(1).flatMap((next, i) => {
        const previous = boxes[i];
        const sameRow = Math.abs(previous.box.top - next.box.top) < 2;
        return sameRow && previous.box.right > next.box.left ? [`${previous.name} → ${next.name}`] : [];
      });
    }),
  );
}

/** Pixels of a screenshot within `tolerance` of a colour, counted by the browser. */
async function pixelsOfColour(page: Page, png: Buffer, colour: number[], tolerance = 40): Promise<number> {
  return page.evaluate(
    async ({ data, colour, tolerance }) => {
      const bitmap = await createImageBitmap(await (await fetch(`data:image/png;base64,${data}`)).blob());
      const canvas = new OffscreenCanvas(bitmap.width, bitmap.height);
      const context = canvas.getContext("2d")!;
      context.drawImage(bitmap, 0, 0);
      const pixels = context.getImageData(0, 0, bitmap.width, bitmap.height).data;
      let count = 0;
      for (let i = 0; i < pixels.length; i += 4) {
        const near = Math.abs(pixels[i] - colour[0]) + Math.abs(pixels[i + 1] - colour[1]) + Math.abs(pixels[i + 2] - colour[2]) <= tolerance;
        if (near && pixels[i + 3] > 200) count += 1;
      }
      return count;
    },
    { data: png.toString("base64"), colour, tolerance },
  );
}

const Hymn = [
  "Amazing Grace",
  [
    "Couplet 1",
    "[G]Amazing [G7]grace, how [C]sweet the [G]sound",
    "That [G]saved a [Em]wretch like [D]me",
    "I [G]once was [G7]lost, but [C]now am [G]found",
    "Was [Em]blind but [D]now I [G]see",
  ].join("\n"),
  [
    "Refrain",
    "[C]When we've been [G]there ten thousand [Em]years[D]",
    "[G]Bright shining [D/F#]as the [Em7]sun,[C]",
    "We've no less [G]days to [C]sing God's [G]praise",
    "Than [Em]when we'd [Cadd9]first be[Dsus4]g[D]un[G]",
  ].join("\n"),
].join("\n\n");

describe("with the control room open", () => {
  let control: Page;
  const stages: Page[] = [];

  beforeAll(async () => {
    control = await browser.newPage({ viewport: { width: 1600, height: 940 } });
    await control.goto(`${server.base}/`);
    await control.waitForSelector('[data-testid="control-room"][data-link="online"]');
    await pasteSong(control, Hymn);
    await showSlide(control, "Amazing Grace");
    for (const path of ["/stage?layout=musiciens", "/output/stage?layout=musiciens"]) {
      const page = await openPage(path);
      await page.waitForSelector(".stage-current-text .stage-chord-name");
      stages.push(page);
    }
  });

  afterAll(async () => {
    for (const page of stages) await page.close();
    await control?.close();
  });

  it("every chord stands over its syllable, its left edge within 2 px of the syllable's, none running into the next", async () => {
    for (const slide of [0, 1]) {
      await control.locator('[data-testid="slide-card-button"]').nth(slide).click();
      const page = stages[0];
      const first = slide === 0 ? "Amazing" : "When";
      await page.waitForFunction((word) => document.querySelector(".stage-current-text .stage-chord-lyric")?.textContent === word, first);
      await page.waitForTimeout(300);
      const placements = await chordPlacements(page);
      expect(placements.length).toBeGreaterThanOrEqual(12);
      for (const placement of placements) {
        expect(Math.abs(placement.dx), `${placement.chord} over « ${placement.syllable} »`).toBeLessThanOrEqual(2);
        expect(placement.above, `${placement.chord} above « ${placement.syllable} »`).toBe(true);
      }
      expect(await collidingChords(page)).toEqual([]);
      await page.screenshot({ path: join(shots, `musiciens-slide${slide + 1}-1920.png`) });
    }
    // The chords as pasted, no transposition yet, and the key beside the song's order.
    expect(await stages[1].locator(".stage-current-text .stage-chord-name").allTextContents()).toEqual([
      "C", "G", "Em", "D", "G", "D/F#", "Em7", "C", "G", "C", "G", "Em", "Cadd9", "Dsus4", "D", "G",
    ]);
    expect(await stages[1].getByTestId("stage-key").textContent()).toBe("Tonalité\u00a0: G");
    expect(await stages[1].locator(".stage-sequence-tag").allTextContents()).toEqual(["C1", "R"]);
    expect(await stages[1].locator(".stage-sequence-tag.is-live").textContent()).toBe("R");
  });

  it("a remote's transposition reaches both stage pages through the control room", async () => {
    // The musician's phone: the stage tab's band panel, two taps up.
    const context = await browser.newContext({ viewport: { width: 390, height: 844 }, hasTouch: true, isMobile: true });
    const remote = await context.newPage();
    await remote.goto(`${server.base}/remote`);
    await remote.getByTestId("remote-tab-stage").click();
    await remote.waitForSelector('[data-testid="remote-band"]');
    for (let step = 1; step <= 2; step++) {
      await remote.getByLabel("Transposition : plus").click();
      // Each tap sends the value from the state the phone last received.
      await remote.waitForFunction((value) => document.querySelector('[data-testid="remote-transpose"] output')?.textContent === value, `+${step}`);
    }
    await remote.screenshot({ path: join(shots, "remote-band-390.png") });
    for (const page of stages) {
      await page.waitForFunction(() => document.querySelector('[data-testid="stage-key"]')?.textContent === "Tonalité\u00a0: A", null, { timeout: 10_000 });
      expect(await page.locator(".stage-current-text .stage-chord-name").allTextContents()).toEqual([
        "D", "A", "F♯m", "E", "A", "E/G♯", "F♯m7", "D", "A", "D", "A", "F♯m", "Dadd9", "Esus4", "E", "A",
      ]);
    }
    // Longer names, same rule: on their syllables, apart.
    for (const placement of await chordPlacements(stages[0])) expect(Math.abs(placement.dx)).toBeLessThanOrEqual(2);
    expect(await collidingChords(stages[0])).toEqual([]);
    await stages[0].screenshot({ path: join(shots, "musiciens-transpose-1920.png") });
    await context.close();
  });

  it("the projection, the stream, the lower third and the green key never show a chord", async () => {
    const musicians = await stages[0].screenshot();
    // The check below can see chords at all.
    expect(await pixelsOfColour(stages[0], musicians, ChordColour)).toBeGreaterThan(500);
    for (const path of ["/output/main", "/output/stream", "/output/lower-third", "/output/chroma"]) {
      const page = await openPage(path);
      await page.waitForFunction(() => document.body.textContent!.includes("When we've been there"), null, { timeout: 10_000 });
      await page.waitForTimeout(900);
      const text = await page.evaluate(() => document.body.textContent!);
      expect(text, path).not.toMatch(/\[|Em7|Dadd9|Esus4|F♯m|E\/G♯/u);
      expect(await page.locator(".stage-chord, .stage-chord-name").count(), path).toBe(0);
      if (path === "/output/chroma") {
        const shot = await page.screenshot({ path: join(shots, "chroma-no-chords-1920.png") });
        expect(await pixelsOfColour(page, shot, ChordColour)).toBe(0);
      }
      await page.close();
    }
  });
});

describe("eight lines in every layout", () => {
  const lines = [
    "Amazing grace, how sweet the sound",
    "That saved a wretch like me",
    "I once was lost, but now am found",
    "Was blind but now I see",
    "'Twas grace that taught my heart to fear",
    "And grace my fears relieved",
    "How precious did that grace appear",
    "The hour I first believed",
  ];
  const chords = [
    "[G]Amazing [G7]grace, how [C]sweet the [G]sound",
    "That [G]saved a [Em]wretch like [D]me",
    "I [G]once was [G7]lost, but [C]now am [G]found",
    "Was [Em]blind but [D]now I [G]see",
    "'Twas [G]grace that [G7]taught my [C]heart to [G]fear",
    "And [G]grace my [Em]fears re[D]lieved",
    "How [G]precious [G7]did that [C]grace ap[G]pear",
    "The [Em]hour I [D]first be[G]lieved",
  ];
  const verses: Slide = { id: "ag-1", kind: "song", section: "verse", label: "Couplet 1", text: { lines }, chords };
  const chorus: Slide = {
    id: "ag-2",
    kind: "song",
    section: "chorus",
    label: "Refrain",
    text: { lines: ["When we've been there ten thousand years"] },
    chords: ["[C]When we've been [G]there ten thousand [Em]years[D]"],
  };
  let stamp = Date.now();
  const state = (): LiveState => {
    stamp += 1000;
    return {
      ...defaultLiveState(stamp),
      program: verses,
      next: chorus,
      index: 0,
      programAt: stamp,
      item: {
        id: "amazing",
        title: "Amazing Grace",
        slides: [verses, chorus, { ...verses, id: "ag-3", label: "Couplet 2" }, { ...chorus, id: "ag-4" }].map((slide) => ({
          id: slide.id,
          label: slide.label,
          section: slide.section,
          excerpt: "",
        })),
        music: { key: "G", transpose: 0, capo: 2 },
        following: "Annonces",
      },
      stage: { message: "On reprend le refrain deux fois", timer: { running: true, startedAt: stamp - 754_000, elapsedMs: 0 } },
      updatedAt: stamp,
    };
  };

  beforeAll(async () => {
    const standIn = await openStandInControl(browser, server.base);
    await standIn.publishKept(state());
  });

  const sizes: Size[] = [FullHd, { width: 1280, height: 800 }, { width: 1024, height: 768 }];
  const cases = StageLayoutIds.flatMap((layout) => sizes.map((size) => [layout, size] as const));

  it.each(cases)("%s at %o", async (layout, size) => {
    const page = await openPage(stageLayoutPath(layout, "/stage"), size);
    await page.waitForFunction(() => document.querySelector(".stage-item-title")?.textContent === "Amazing Grace");
    await page.waitForTimeout(900);
    const boxes = await page.evaluate(() => {
      const inside = (el: Element) => {
        const box = el.getBoundingClientRect();
        return box.top >= 0 && box.left >= 0 && box.bottom <= innerHeight && box.right <= innerWidth && box.height > 0;
      };
      const text = document.querySelector('[data-testid="stage-current"]')!;
      const area = text.parentElement!.getBoundingClientRect();
      const box = text.getBoundingClientRect();
      const rows = [...text.querySelectorAll(".stage-chord-line")];
      return {
        text: inside(text),
        inArea: box.top >= area.top - 1 && box.bottom <= area.bottom + 1 && box.right <= area.right + 1,
        rows: rows.length,
        rowsInside: rows.every(inside),
        fit: text.parentElement!.dataset.fit,
        clock: inside(document.querySelector('[data-testid="stage-clock"]')!),
        message: inside(document.querySelector(".stage-message")!),
      };
    });
    await page.screenshot({ path: join(shots, `${layout}-${size.width}x${size.height}.png`) });
    expect(boxes).toEqual({ text: true, inArea: true, rows: layout === "musiciens" ? 8 : 0, rowsInside: true, fit: "centre", clock: true, message: true });
    if (layout === "musiciens") {
      expect(await page.getByTestId("stage-key").textContent()).toBe("Tonalité\u00a0: G · Capo 2 (formes\u00a0: F)");
      for (const placement of await chordPlacements(page)) expect(Math.abs(placement.dx)).toBeLessThanOrEqual(2);
      expect(await collidingChords(page)).toEqual([]);
    } else {
      expect(await page.locator(".stage-chord").count()).toBe(0);
    }
    if (layout === "orateur") expect(await page.getByTestId("stage-following").textContent()).toBe("Ensuite\u00a0: Annonces");
    await page.close();
  });
});

describe("in a hosted room", () => {
  let hosted: RunningServer;

  beforeAll(async () => {
    hosted = await startServer({ extraArgs: ["--hosted"] });
  });

  afterAll(() => hosted?.stop());

  it("the view link with a layout query opens that layout, the key still read from the fragment", async () => {
    const context = await browser.newContext({ viewport: { width: 1600, height: 940 }, serviceWorkers: "block" });
    const control = await context.newPage();
    await control.goto(`${hosted.base}/`);
    await control.fill('[data-testid="cloud-room-name"]', "Église de l’essai");
    await control.click('[data-testid="cloud-create"]');
    await control.waitForSelector('[data-testid="control-room"][data-link="online"]');
    await pasteSong(control, Hymn);
    await showSlide(control, "Amazing Grace");
    await control.click('[data-testid="open-outputs"]');
    const viewLink = (await control.locator('[data-testid="outputs-card-main"] .cv-copy-text').first().textContent()) ?? "";
    const [address, fragment] = viewLink.split("#");
    expect(fragment).toMatch(/^k=v_/u);

    for (const layout of StageLayoutIds) {
      const link = `${address.replace(/\/output\/main$/u, stageLayoutPath(layout))}#${fragment}`;
      const stage = await context.newPage();
      await stage.goto(link);
      await stage.waitForSelector('[data-testid="stage-current"]');
      await stage.waitForFunction(() => document.querySelector(".stage-item-title")?.textContent === "Amazing Grace", null, { timeout: 10_000 });
      expect(await stage.locator(".output-denied").count()).toBe(0);
      expect(await stage.locator(".stage-view").getAttribute("data-layout")).toBe(layout === "paroles" ? null : layout);
      expect(await stage.locator(".stage-chord-name").count() > 0).toBe(layout === "musiciens");
      await stage.close();
    }
    await context.close();
  });
});
