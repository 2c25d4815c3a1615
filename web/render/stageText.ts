// Texts of the stage display, recomputed at every clock tick.
import type { Slide } from "../content/model";
import { countdownRemaining, formatMinSec } from "./fitting";

/** Local time of day as "HH:MM", 24-hour. */
export function formatClock(now: number): string {
  const date = new Date(now);
  return `${String(date.getHours()).padStart(2, "0")}:${String(date.getMinutes()).padStart(2, "0")}`;
}

function titleAndLines(slide: Slide): string[] {
  return [slide.title ?? "", ...slide.text.lines].filter((part) => part !== "");
}

/** What the audience sees now, one entry per line; empty when nothing is live. */
export function stageCurrentText(program: Slide | null, now: number, programAt: number): string {
  if (!program) return "";
  if (program.kind === "countdown") return `${program.title ?? ""} ${formatMinSec(countdownRemaining(program, now, programAt))}`;
  return titleAndLines(program).join("\n");
}

export function stageNextText(next: Slide | null): string {
  return next ? titleAndLines(next).join(" / ") : "—";
}

/**
 * Sizes of the current slide's text on the stage, in vw. The smallest is what
 * eight lines need under a three-line message on a 16:9 screen (about a third
 * of the height is left them); 1.8 vw is 35 px on a 1920 px screen, still
 * read from the back of a stage.
 */
export const StageTextSize = { largest: 5.6, smallest: 1.8 } as const;

/** The speaker's layout keeps the slide small under its large clock. */
export const SpeakerTextSize = { largest: 3, smallest: 1.2 } as const;

export type TextSizes = { largest: number; smallest: number };

/**
 * The largest size, in steps of 0.1 vw, at which `fits` holds; the smallest
 * size with `fits: false` when even that is too big (the caller then keeps
 * the first lines in view and lets the last ones go).
 */
export function fitStageTextSize(fits: (sizeVw: number) => boolean, sizes: TextSizes = StageTextSize): { size: number; fits: boolean } {
  const { largest, smallest } = sizes;
  if (fits(largest)) return { size: largest, fits: true };
  if (!fits(smallest)) return { size: smallest, fits: false };
  // Tenths of a vw: `low` always fits, `high` never does.
  let low = Math.round(smallest * 10);
  let high = Math.round(largest * 10);
  while (high - low > 1) {
    const middle = Math.floor((low + high) / 2);
    if (fits(middle / 10)) low = middle;
    else high = middle;
  }
  return { size: low / 10, fits: true };
}
