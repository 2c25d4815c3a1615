// Where a page's moving backgrounds are painted: in a background worker of
// their own when the engine can hand a canvas to it, otherwise on the page
// with the same painter. A hidden page paints nothing.
//
// One worker per canvas, never one for several: WebKitGTK (2.50) kills the
// page's process within seconds when one worker paints into two or more
// canvases handed over from the page, which the media panel's tiles did.
import type { BackgroundPreset } from "./backgroundPresets";
import { detectCompositing, presetStepSeconds } from "./compositing";
import { PresetAnimation } from "./presetAnimation";
import { GRAIN_TILE_SIZE, PresetPainter, type Drawing2D, type ScratchMaker } from "./presetPainter";
import type { PresetWorkerMessage } from "./presetPainter.worker";

export interface MovingPreset {
  resize(width: number, height: number): void;
  /** Stops painting (a veil covers the picture) or starts again. */
  setPaused(paused: boolean): void;
  stop(): void;
}

/**
 * The grain: black and white specks whose alpha grows with the noise's
 * distance from mid-grey, so it darkens and lightens about as an overlay
 * blend of the noise would, drawn over the picture with plain alpha.
 */
const GRAIN_TILE_URL =
  "data:image/svg+xml,%3Csvg xmlns='http://www.w3.org/2000/svg' width='160' height='160'%3E%3Cfilter id='n' x='0' y='0' width='100%25' height='100%25' color-interpolation-filters='sRGB'%3E%3CfeTurbulence type='fractalNoise' baseFrequency='0.9' numOctaves='2' stitchTiles='stitch'/%3E%3CfeColorMatrix values='1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1 0 0 0 0'/%3E%3CfeComponentTransfer%3E%3CfeFuncR type='discrete' tableValues='0 1'/%3E%3CfeFuncG type='discrete' tableValues='0 1'/%3E%3CfeFuncB type='discrete' tableValues='0 1'/%3E%3CfeFuncA type='table' tableValues='0.12 0 0.12'/%3E%3C/feComponentTransfer%3E%3C/filter%3E%3Crect width='100%25' height='100%25' filter='url(%23n)'/%3E%3C/svg%3E";

let grainTile: Promise<ImageBitmap | HTMLImageElement | null> | null = null;

/** The grain tile rasterised once per page; null when the engine cannot. */
function loadGrainTile(): Promise<ImageBitmap | HTMLImageElement | null> {
  grainTile ??= (async () => {
    const image = new Image(GRAIN_TILE_SIZE, GRAIN_TILE_SIZE);
    image.src = GRAIN_TILE_URL;
    await image.decode();
    return typeof createImageBitmap === "function" ? await createImageBitmap(image) : image;
  })().catch(() => null);
  return grainTile;
}

const workerCanTakeCanvas = () =>
  typeof Worker !== "undefined" && typeof OffscreenCanvas !== "undefined" && "transferControlToOffscreen" in HTMLCanvasElement.prototype;

/** A worker for one canvas; it is ended with the canvas. */
function presetWorker(): Worker {
  const started = new Worker(new URL("./presetPainter.worker.ts", import.meta.url), { type: "module" });
  // A worker that cannot start leaves its canvas blank: the base colour under it shows.
  started.onerror = (event) => event.preventDefault();
  void loadGrainTile().then(async (tile) => {
    if (!tile) return;
    // Each worker gets its own copy: a transferred bitmap is gone from the page.
    const copy = await createImageBitmap(tile).catch(() => null);
    if (copy) started.postMessage({ type: "grain", tile: copy } satisfies PresetWorkerMessage, [copy]);
  });
  return started;
}

const shown = new Set<{ applyVisibility(): void }>();
let watchingVisibility = false;

function watchVisibility(): void {
  if (watchingVisibility) return;
  watchingVisibility = true;
  document.addEventListener("visibilitychange", () => {
    for (const entry of shown) entry.applyVisibility();
  });
}

/** Paints `preset` into `canvas` at width × height device px until stopped. */
export function startMovingPreset(canvas: HTMLCanvasElement, preset: BackgroundPreset, width: number, height: number): MovingPreset {
  if (workerCanTakeCanvas()) return inWorker(canvas, preset, width, height);
  // A document that renders nothing (as under unit tests) has no 2D canvas.
  if (typeof CanvasRenderingContext2D === "undefined") return { resize() {}, setPaused() {}, stop() {} };
  return onPage(canvas, preset, width, height);
}

/** Pause requested by the view, combined with the page being hidden. */
function pauseTracker(send: (paused: boolean) => void) {
  let requested = false;
  let sent = document.hidden;
  const entry = {
    applyVisibility() {
      const paused = requested || document.hidden;
      if (paused !== sent) send((sent = paused));
    },
    request(paused: boolean) {
      requested = paused;
      entry.applyVisibility();
    },
  };
  watchVisibility();
  shown.add(entry);
  return { entry, pausedAtStart: sent, forget: () => shown.delete(entry) };
}

function inWorker(canvas: HTMLCanvasElement, preset: BackgroundPreset, width: number, height: number): MovingPreset {
  const target = presetWorker();
  const offscreen = canvas.transferControlToOffscreen();
  const pause = pauseTracker((paused) => target.postMessage({ type: "pause", paused } satisfies PresetWorkerMessage));
  target.postMessage({ type: "attach", canvas: offscreen, preset, width, height, paused: pause.pausedAtStart } satisfies PresetWorkerMessage, [offscreen]);
  void detectCompositing().then((found) => target.postMessage({ type: "step", seconds: presetStepSeconds(found) } satisfies PresetWorkerMessage));
  return {
    resize: (w, h) => target.postMessage({ type: "resize", width: w, height: h } satisfies PresetWorkerMessage),
    setPaused: (paused) => pause.entry.request(paused),
    stop: () => {
      pause.forget();
      // The worker stops painting, then ends by itself once the canvas is gone
      // from the page: ending it at once, its canvas still shown, is a risk we
      // do not take in WebKitGTK.
      target.postMessage({ type: "stop" } satisfies PresetWorkerMessage);
    },
  };
}

const pageScratch: ScratchMaker = (width, height) => {
  if (typeof OffscreenCanvas !== "undefined") return new OffscreenCanvas(width, height);
  const element = document.createElement("canvas");
  element.width = width;
  element.height = height;
  return element;
};

function onPage(canvas: HTMLCanvasElement, preset: BackgroundPreset, width: number, height: number): MovingPreset {
  const context = canvas.getContext("2d", { alpha: false }) as Drawing2D | null;
  if (!context) return { resize() {}, setPaused() {}, stop() {} };
  const painter = new PresetPainter(context, preset, pageScratch);
  painter.resize(width, height);
  const animation = new PresetAnimation((seconds) => painter.paint(seconds));
  let stopped = false;
  void loadGrainTile().then((tile) => {
    if (stopped || !tile) return;
    painter.setGrain(tile);
    animation.repaint();
  });
  const pause = pauseTracker((paused) => animation.setPaused(paused));
  animation.setPaused(pause.pausedAtStart);
  void detectCompositing().then((found) => stopped || animation.setStep(presetStepSeconds(found)));
  return {
    resize: (w, h) => {
      if (painter.resize(w, h)) animation.repaint();
    },
    setPaused: (paused) => pause.entry.request(paused),
    stop: () => {
      stopped = true;
      pause.forget();
      animation.stop();
    },
  };
}
