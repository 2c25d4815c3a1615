// The media tab in Chromium against the real server: real files go up through
// the file chooser, become the global background, and the projection loads
// them from the server.
import { execFile } from "node:child_process";
import { mkdirSync } from "node:fs";
import { join } from "node:path";
import { promisify } from "node:util";
import type { Browser, Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { repoRoot, startServerAndBrowser, stopServerAndBrowser, type RunningServer } from "./harness";

const run = promisify(execFile);
let server: RunningServer;
let browser: Browser;
let control: Page;
let output: Page;

/** A 1280 × 720 gradient, drawn by ImageMagick. */
async function makePng(): Promise<Buffer> {
  const { stdout } = await run("convert", ["-size", "1280x720", "gradient:#1e3a8a-#f97316", "png:-"], { encoding: "buffer", maxBuffer: 16 * 1024 * 1024 });
  return stdout as unknown as Buffer;
}

/** A two-second H.264 MP4 of a moving square, recorded by the browser from a canvas. */
async function makeMp4(page: Page): Promise<Buffer> {
  const base64 = await page.evaluate(async () => {
    const canvas = document.createElement("canvas");
    canvas.width = 320;
    canvas.height = 180;
    const context = canvas.getContext("2d")!;
    const recorder = new MediaRecorder(canvas.captureStream(30), { mimeType: "video/mp4;codecs=avc1.42E01E" });
    const chunks: Blob[] = [];
    recorder.ondataavailable = (event) => chunks.push(event.data);
    const stopped = new Promise((resolve) => (recorder.onstop = resolve));
    recorder.start();
    const started = performance.now();
    await new Promise<void>((resolve) => {
      const draw = () => {
        const elapsed = performance.now() - started;
        context.fillStyle = "#14532d";
        context.fillRect(0, 0, 320, 180);
        context.fillStyle = "#fbbf24";
        context.fillRect((elapsed / 8) % 280, 60, 40, 40);
        if (elapsed < 2000) requestAnimationFrame(draw);
        else resolve();
      };
      draw();
    });
    recorder.stop();
    await stopped;
    const bytes = new Uint8Array(await new Blob(chunks, { type: "video/mp4" }).arrayBuffer());
    let text = "";
    for (const byte of bytes) text += String.fromCharCode(byte);
    return btoa(text);
  });
  return Buffer.from(base64, "base64");
}

const notice = '[data-testid="control-notice"]';
const tileNames = (page: Page) => page.locator('[data-testid="media-tile"] .cr-media-tile-name').allTextContents();

async function openMediaTab(page: Page): Promise<void> {
  await page.goto(`${server.base}/`);
  await page.waitForSelector('[data-testid="control-room"][data-link="online"]');
  await page.click('[data-testid="tab-media"]');
  await page.waitForSelector('[data-testid="media-panel"]');
}

/** Chooses files and waits for the batch to end (the import button leaves its busy state). */
async function upload(page: Page, files: { name: string; mimeType: string; buffer: Buffer }[]): Promise<void> {
  await page.setInputFiles('[data-testid="media-file-input"]', files);
  await page.waitForSelector('[data-testid="media-import"][data-busy="false"]:not([disabled])');
}

beforeAll(async () => {
  ({ server, browser } = await startServerAndBrowser());
  control = await browser.newPage({ viewport: { width: 1600, height: 940 } });
  await openMediaTab(control);
  output = await browser.newPage({ viewport: { width: 1280, height: 720 } });
  await output.goto(`${server.base}/output/main`);
});

afterAll(() => stopServerAndBrowser({ server, browser }));

describe("media tab", () => {
  it("paints each moving background in a worker of its own, ended with its canvas", async () => {
    // One worker painting several handed-over canvases kills the page in WebKitGTK.
    const movingCanvases = () => control.locator('[data-background="preset-animated"] canvas').count();
    const painters = () => control.workers().filter((worker) => worker.url().includes("presetPainter")).length;
    await control.waitForFunction(() => document.querySelectorAll('[data-testid="media-panel"] [data-background="preset-animated"] canvas').length >= 7);
    await expect.poll(painters, { timeout: 5000 }).toBe(await movingCanvases());
    await control.click('[data-testid="tab-slides"]');
    await control.waitForSelector('[data-testid="media-panel"]', { state: "detached" });
    await expect.poll(painters, { timeout: 5000 }).toBe(await movingCanvases());
    expect(await movingCanvases()).toBeLessThan(7);
    await control.click('[data-testid="tab-media"]');
    await control.waitForSelector('[data-testid="media-panel"]');
  });

  it("uploads a PNG and an MP4 and shows each as the background on the projection", async () => {
    await upload(control, [{ name: "vitrail.png", mimeType: "image/png", buffer: await makePng() }]);
    await expect(tileNames(control)).resolves.toEqual(["vitrail.png"]);
    await control.click('[data-testid="media-tile"] >> nth=0 >> button.cr-media-tile-pick');
    const image = await output.waitForFunction(() => {
      const img = document.querySelector<HTMLImageElement>('[data-background="image"] img');
      return img && img.complete && img.naturalWidth > 0 ? { src: img.currentSrc, width: img.naturalWidth } : null;
    });
    const shown = (await image.jsonValue())!;
    expect(shown.width).toBe(1280);
    expect(shown.src.startsWith(`${server.base}/media/`)).toBe(true);
    await expect(control.locator('[data-testid="media-tile"]').first().getAttribute("data-active")).resolves.toBe("true");

    const mp4 = await makeMp4(control);
    expect(mp4.subarray(4, 8).toString("latin1")).toBe("ftyp");
    await upload(control, [{ name: "boucle.mp4", mimeType: "video/mp4", buffer: mp4 }]);
    // Newest first, with the video badge.
    await expect(tileNames(control)).resolves.toEqual(["boucle.mp4", "vitrail.png"]);
    await expect(control.locator('[data-testid="media-tile"]').first().locator(".cr-media-video-badge").count()).resolves.toBe(1);
    await control.click('[data-testid="media-tile"] >> nth=0 >> button.cr-media-tile-pick');

    const video = () =>
      output.evaluate(() => {
        const element = document.querySelector<HTMLVideoElement>('[data-background="video"] video');
        return element ? { src: element.currentSrc, time: element.currentTime, muted: element.muted, paused: element.paused, failed: element.error !== null } : null;
      });
    await output.waitForFunction(() => (document.querySelector<HTMLVideoElement>('[data-background="video"] video')?.currentTime ?? 0) > 0.2);
    const before = (await video())!;
    await output.waitForTimeout(600);
    const after = (await video())!;
    expect(before.src.startsWith(`${server.base}/media/`) && before.src.endsWith(".mp4")).toBe(true);
    expect(before).toMatchObject({ muted: true, paused: false, failed: false });
    // Still playing: the clock moved (or wrapped round the two-second loop).
    expect(after.time).not.toBe(before.time);
    expect(after.failed).toBe(false);

    // The control room's tile is a still: the first frame, paused.
    const tileVideo = await control.locator('[data-testid="media-tile"]').first().locator("video").evaluate((element: HTMLVideoElement) => ({ paused: element.paused, time: element.currentTime, muted: element.muted }));
    expect(tileVideo).toEqual({ paused: true, time: 0, muted: true });
  });

  it("names the file that the server refuses as unsupported and records nothing", async () => {
    await upload(control, [{ name: "programme.txt", mimeType: "text/plain", buffer: Buffer.from("Culte de dimanche") }]);
    await expect(control.locator(notice).textContent()).resolves.toBe("programme.txt : format non pris en charge (PNG, JPG, WebP, GIF, MP4, WebM, MOV)");
    await expect(tileNames(control)).resolves.toEqual(["boucle.mp4", "vitrail.png"]);
  });

  it("takes a file dropped on the media section, and keeps the grid order, newest first, after a reload", async () => {
    const png = (await makePng()).toString("base64");
    const dataTransfer = await control.evaluateHandle(async (data) => {
      const bytes = await (await fetch(`data:image/png;base64,${data}`)).blob();
      const transfer = new DataTransfer();
      transfer.items.add(new File([bytes], "croix.png", { type: "image/png" }));
      return transfer;
    }, png);
    const section = control.locator('[data-testid="media-section"]');
    await section.dispatchEvent("dragenter", { dataTransfer });
    await section.dispatchEvent("dragover", { dataTransfer });
    await control.waitForSelector('[data-testid="media-section"].is-dragging');
    await section.dispatchEvent("drop", { dataTransfer });
    await control.waitForFunction(() => document.querySelectorAll('[data-testid="media-tile"]').length === 3);
    await control.waitForSelector('[data-testid="media-import"][data-busy="false"]:not([disabled])');
    const order = ["croix.png", "boucle.mp4", "vitrail.png"];
    await expect(tileNames(control)).resolves.toEqual(order);
    await openMediaTab(control);
    await control.waitForSelector('[data-testid="media-tile"]');
    await expect(tileNames(control)).resolves.toEqual(order);
    // The chosen background survived with the look: the video tile is still marked.
    await expect(control.locator('[data-testid="media-tile"]').nth(1).getAttribute("data-active")).resolves.toBe("true");

    const shots = join(repoRoot, "build/shots");
    mkdirSync(shots, { recursive: true });
    await control.waitForTimeout(500);
    await control.screenshot({ path: join(shots, "14-media.png") });
  });
});
