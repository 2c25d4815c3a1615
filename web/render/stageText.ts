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
