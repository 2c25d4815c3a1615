// The background worker of a page's moving backgrounds: each canvas handed
// over is painted here on its own beat, so the page's own thread stays free
// for the live state.
/// <reference lib="webworker" />
import type { BackgroundPreset } from "./backgroundPresets";
import { PresetAnimation } from "./presetAnimation";
import { PresetPainter, type Drawing2D } from "./presetPainter";

export type PresetWorkerMessage =
  | { type: "grain"; tile: ImageBitmap }
  | { type: "attach"; id: number; canvas: OffscreenCanvas; preset: BackgroundPreset; width: number; height: number; paused: boolean }
  | { type: "resize"; id: number; width: number; height: number }
  | { type: "pause"; id: number; paused: boolean }
  | { type: "detach"; id: number };

interface Moving {
  painter: PresetPainter;
  animation: PresetAnimation;
}

const moving = new Map<number, Moving>();
let grain: ImageBitmap | null = null;

const scratch = (width: number, height: number) => new OffscreenCanvas(width, height);

self.onmessage = (event: MessageEvent<PresetWorkerMessage>) => {
  const message = event.data;
  switch (message.type) {
    case "grain":
      grain = message.tile;
      for (const { painter, animation } of moving.values()) {
        painter.setGrain(grain);
        animation.repaint();
      }
      return;
    case "attach": {
      const context = message.canvas.getContext("2d", { alpha: false }) as Drawing2D | null;
      if (!context) return;
      const painter = new PresetPainter(context, message.preset, scratch);
      painter.resize(message.width, message.height);
      painter.setGrain(grain);
      const animation = new PresetAnimation((seconds) => painter.paint(seconds));
      animation.setPaused(message.paused);
      moving.set(message.id, { painter, animation });
      return;
    }
    case "resize": {
      const entry = moving.get(message.id);
      if (!entry) return;
      // Resizing clears the canvas: paint the current step again at once.
      if (entry.painter.resize(message.width, message.height)) entry.animation.repaint();
      return;
    }
    case "pause":
      moving.get(message.id)?.animation.setPaused(message.paused);
      return;
    case "detach":
      moving.get(message.id)?.animation.stop();
      moving.delete(message.id);
      return;
  }
};
