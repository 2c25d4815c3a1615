// The fixed logical canvas every slide is drawn on, and how a window shows it.
export const CANVAS_WIDTH = 1920;
export const CANVAS_HEIGHT = 1080;

export interface CanvasPlacement {
  scale: number;
  offsetX: number;
  offsetY: number;
}

/** Centre the canvas in a window, letterboxed or pillarboxed. */
export function screenPlacement(windowWidth: number, windowHeight: number): CanvasPlacement {
  const scale = Math.min(windowWidth / CANVAS_WIDTH, windowHeight / CANVAS_HEIGHT);
  // The bound side's offset is 0 in exact arithmetic; keep rounding dust out of it.
  return {
    scale,
    offsetX: Math.max(0, (windowWidth - CANVAS_WIDTH * scale) / 2),
    offsetY: Math.max(0, (windowHeight - CANVAS_HEIGHT * scale) / 2),
  };
}
