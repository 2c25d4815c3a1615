// Font sizes of the slide layouts. Sizes come from character counts only
// (every glyph taken as half an em wide), so they are cheap enough to
// recompute on every clock tick and never depend on the viewport.
import type { Slide, SlideText } from "../content/model";

const HALF_EM = 0.5;

export function fitSongFontSize(
  lines: readonly string[],
  maxWidth: number,
  maxHeight: number,
  maxSize = 112,
  minSize = 34,
  lineFactor = 1.22,
): number {
  const longest = Math.max(1, ...lines.map((line) => line.length));
  const count = Math.max(1, lines.length);
  const widthCap = maxWidth / (longest * HALF_EM);
  const heightCap = maxHeight / (count * lineFactor);
  // Math.round takes halves upward.
  return Math.round(Math.max(minSize, Math.min(maxSize, widthCap, heightCap)));
}

/** Greedy re-wrap of each line on single spaces; lines are never joined and long words never broken. */
export function wrapLines(block: Pick<SlideText, "lines">, maxChars: number): string[] {
  const out: string[] = [];
  for (const line of block.lines) {
    if (line.length <= maxChars) {
      out.push(line);
      continue;
    }
    let current = "";
    for (const word of line.split(" ")) {
      const candidate = current === "" ? word : `${current} ${word}`;
      if (candidate.length <= maxChars) {
        current = candidate;
      } else {
        if (current !== "") out.push(current);
        current = word;
      }
    }
    if (current !== "") out.push(current);
  }
  return out;
}

export const SCRIPTURE_MIN_SIZE = 30;

export function fitScriptureFontSize(
  block: Pick<SlideText, "lines">,
  maxWidth: number,
  maxHeight: number,
  startSize = 96,
): number {
  for (let size = startSize; size >= SCRIPTURE_MIN_SIZE; size -= 2) {
    const chars = Math.floor(maxWidth / (size * HALF_EM));
    if (wrapLines(block, chars).length * size * 1.3 <= maxHeight) return size;
  }
  return SCRIPTURE_MIN_SIZE;
}

/** Whole seconds left on a countdown slide; `now` and `programAt` come from different clocks. */
export function countdownRemaining(slide: Pick<Slide, "countdownSec">, now: number, programAt: number): number {
  const totalMs = (slide.countdownSec ?? 0) * 1000;
  return Math.max(0, Math.ceil((totalMs - (now - programAt)) / 1000));
}

/** Minutes and two-digit seconds; no hour field (3725 → "62:05"). */
export function formatMinSec(seconds: number): string {
  const whole = Math.max(0, Math.floor(seconds));
  return `${Math.floor(whole / 60)}:${String(whole % 60).padStart(2, "0")}`;
}

export interface BannerText {
  heading: string;
  bodyLines: string[];
  secondLine: string | null;
  size: number;
}

/** What the lower-third banner shows for a slide, or null for a countdown (it has no banner form). */
export function bannerText(slide: Slide): BannerText | null {
  if (slide.kind === "countdown") return null;
  const isScripture = slide.kind === "scripture";
  const heading = (isScripture ? slide.text.reference : slide.kind === "announcement" ? slide.title : slide.label) ?? "";
  const bodyLines = isScripture ? [slide.text.lines.join(" ")] : [...slide.text.lines];
  const secondLine = isScripture && slide.secondary ? slide.secondary.lines.join(" ") : null;
  const total = bodyLines.join(" ").length + (secondLine?.length ?? 0);
  const size = total > 260 ? 34 : total > 160 ? 40 : bodyLines.length > 2 ? 42 : 50;
  return { heading, bodyLines, secondLine, size };
}
