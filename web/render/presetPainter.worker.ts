// The background worker of one moving background: the canvas handed over is
// painted here on its own beat, so the page's own thread stays free for the
// live state. The worker ends itself after the page stops it.
/// <reference lib="webworker" />
import type { BackgroundPreset } from "./backgroundPresets";
import { PresetAnimation } from "./presetAnimation";
import { PresetPainter, type Drawing2D } from "./presetPainter";

export type PresetWorkerMessage =
  | { type: "grain"; tile: ImageBitmap }
  | { type: "attach"; canvas: OffscreenCanvas; preset: BackgroundPreset; width: number; height: number; paused: boolean }
  | { type: "resize"; width: number; height: number }
  | { type: "pause"; paused: boolean }
  | { type: "step"; seconds: number }
  | { type: "stop" };

let painter: PresetPainter | null = null;
let animation: PresetAnimation | null = null;
let grain: ImageBitmap | null = null;
let step: number | null = null;

const scratch = (width: number, height: number) => new OffscreenCanvas(width, height);

self.onmessage = (event: MessageEvent<PresetWorkerMessage>) => {
  const message = event.data;
  switch (message.type) {
    case "grain":
      grain = message.tile;
      painter?.setGrain(grain);
      animation?.repaint();
      return;
    case "attach": {
      const context = message.canvas.getContext("2d", { alpha: false }) as Drawing2D | null;
      if (!context) return;
      const attached = new PresetPainter(context, message.preset, scratch);
      attached.resize(message.width, message.height);
      attached.setGrain(grain);
      painter = attached;
      animation = new PresetAnimation((seconds) => attached.paint(seconds));
      if (step !== null) animation.setStep(step);
      animation.setPaused(message.paused);
      return;
    }
    case "resize":
      // Resizing clears the canvas: paint the current step again at once.
      if (painter?.resize(message.width, message.height)) animation?.repaint();
      return;
    case "pause":
      animation?.setPaused(message.paused);
      return;
    case "step":
      step = message.seconds;
      animation?.setStep(step);
      return;
    case "stop":
      animation?.stop();
      animation = null;
      painter = null;
      // A second later the page has dropped the canvas.
      setTimeout(() => self.close(), 1000);
      return;
  }
};
