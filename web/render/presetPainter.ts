// Draws the moving form of a preset into a 2D canvas, the same code on the
// page and in the background worker. Without a GPU the compositor blends
// every layer in software on one thread for every page of the browser, so
// the whole picture is made here as one opaque image: the compositor then
// only copies it.
import { CANVAS_HEIGHT, CANVAS_WIDTH } from "./canvas";
import { BLOB_BLEED, MovingBlobs, VignetteShape, driftPose, softBlobStops, type BackgroundPreset } from "./backgroundPresets";

export type Drawing2D = CanvasRenderingContext2D | OffscreenCanvasRenderingContext2D;
export type Scratch = HTMLCanvasElement | OffscreenCanvas;
/** A blank canvas of a size, to draw a layer into once (OffscreenCanvas, or an element where there is none). */
export type ScratchMaker = (width: number, height: number) => Scratch;

/**
 * The blobs and the vignette carry no detail finer than some hundred canvas
 * px, so they are drawn at half the output's resolution and each of their
 * pixels is copied onto a 2 × 2 square, without smoothing: a bilinear scale
 * costs three times as much for every picture, and a step between two
 * squares is about one level, as the gradient's own banding, under a grain
 * of five. Only the grain is drawn at full resolution.
 */
const SOFT_LAYER_SCALE = 1 / 2;

/** A grain tile's side in canvas px; the tile repeats over the whole picture. */
export const GRAIN_TILE_SIZE = 160;

function rgbWithAlpha(hex: string, alpha: number): string {
  const value = Number.parseInt(hex.slice(1), 16);
  return `rgb(${value >> 16} ${(value >> 8) & 255} ${value & 255} / ${Number(alpha.toFixed(4))})`;
}

function context2d(canvas: Scratch): Drawing2D {
  const context = canvas.getContext("2d") as Drawing2D | null;
  if (!context) throw new Error("2D canvas unavailable");
  return context;
}

/** One blob, its soft edge included, drawn at `unit` device px per canvas px. */
function blobSprite(makeScratch: ScratchMaker, color: string, diameter: number, unit: number): Scratch {
  const side = Math.max(1, Math.ceil((diameter + 2 * BLOB_BLEED) * unit));
  const sprite = makeScratch(side, side);
  const context = context2d(sprite);
  const stops = softBlobStops(diameter);
  const reach = stops.at(-1)![0];
  const gradient = context.createRadialGradient(side / 2, side / 2, 0, side / 2, side / 2, reach * unit);
  for (const [at, alpha] of stops) gradient.addColorStop(at / reach, rgbWithAlpha(color, alpha));
  context.fillStyle = gradient;
  context.fillRect(0, 0, side, side);
  return sprite;
}

/**
 * The vignette over a width × height picture: an ellipse through the
 * corners with the picture's proportions, drawn as a circle in a space
 * squeezed to them.
 */
function vignetteLayer(makeScratch: ScratchMaker, width: number, height: number): Scratch {
  const layer = makeScratch(width, height);
  const context = context2d(layer);
  const radius = (width / 2) * Math.SQRT2;
  context.setTransform(1, 0, 0, height / width, 0, 0);
  const gradient = context.createRadialGradient(width / 2, width / 2, 0, width / 2, width / 2, radius);
  gradient.addColorStop(VignetteShape.clearUntil, "rgb(0 0 0 / 0)");
  gradient.addColorStop(1, `rgb(0 0 0 / ${VignetteShape.cornerAlpha})`);
  context.fillStyle = gradient;
  context.fillRect(0, 0, width, width);
  return layer;
}

export class PresetPainter {
  private width = 0;
  private height = 0;
  private soft: Scratch | null = null;
  private sprites: Scratch[] = [];
  private vignette: Scratch | null = null;
  private grainTile: CanvasImageSource | null = null;
  private grain: CanvasPattern | null = null;

  constructor(
    private readonly target: Drawing2D,
    private readonly preset: BackgroundPreset,
    private readonly makeScratch: ScratchMaker,
  ) {}

  /** Sets the output's size in device px and re-makes the layers drawn once; false when it already had that size. */
  resize(width: number, height: number): boolean {
    if (width === this.width && height === this.height) return false;
    this.width = width;
    this.height = height;
    this.target.canvas.width = width;
    this.target.canvas.height = height;
    const softWidth = Math.max(1, Math.round(width * SOFT_LAYER_SCALE));
    const softHeight = Math.max(1, Math.round(height * SOFT_LAYER_SCALE));
    this.soft = this.makeScratch(softWidth, softHeight);
    const unit = softWidth / CANVAS_WIDTH;
    this.sprites = MovingBlobs.map((blob, index) => blobSprite(this.makeScratch, this.preset.blobs[index], blob.size, unit));
    this.vignette = vignetteLayer(this.makeScratch, softWidth, softHeight);
    this.makeGrain();
    return true;
  }

  /** The grain tile, GRAIN_TILE_SIZE px wide; none until it is loaded. */
  setGrain(tile: CanvasImageSource | null): void {
    this.grainTile = tile;
    this.makeGrain();
  }

  private makeGrain(): void {
    this.grain = null;
    if (!this.grainTile || this.width === 0) return;
    const pattern = this.target.createPattern(this.grainTile, "repeat");
    if (!pattern) return;
    // The tile is rasterised GRAIN_TILE_SIZE px wide; a smaller output shrinks it with the picture.
    const scale = this.width / CANVAS_WIDTH;
    if (scale !== 1) pattern.setTransform(new DOMMatrix().scaleSelf(scale, scale));
    this.grain = pattern;
  }

  /** The picture `seconds` into the drift. */
  paint(seconds: number): void {
    const soft = this.soft;
    if (!soft) return;
    const context = context2d(soft);
    const unit = soft.width / CANVAS_WIDTH;
    context.fillStyle = this.preset.base;
    context.fillRect(0, 0, soft.width, soft.height);
    MovingBlobs.forEach((blob, index) => {
      const pose = driftPose(seconds, blob.passSeconds, blob.reversed);
      const centreX = blob.left + blob.size / 2 + (pose.x / 100) * blob.size;
      const centreY = blob.top + blob.size / 2 + (pose.y / 100) * blob.size;
      const side = (blob.size + 2 * BLOB_BLEED) * pose.scale;
      context.drawImage(this.sprites[index], (centreX - side / 2) * unit, (centreY - side / 2) * unit, side * unit, side * unit);
    });
    context.drawImage(this.vignette!, 0, 0);

    const target = this.target;
    target.imageSmoothingEnabled = false;
    target.drawImage(soft, 0, 0, this.width, this.height);
    if (this.grain) {
      target.fillStyle = this.grain;
      target.fillRect(0, 0, this.width, this.height);
    }
  }
}

/** The output's size in device px for a canvas shown at `pixelsPerCanvasPx`, never above the canvas itself. */
export function paintedSize(pixelsPerCanvasPx: number): { width: number; height: number } {
  const scale = Math.min(1, Math.max(pixelsPerCanvasPx, 0.01));
  return { width: Math.max(16, Math.round(CANVAS_WIDTH * scale)), height: Math.max(9, Math.round(CANVAS_HEIGHT * scale)) };
}
