// Font sizes of the slide layouts. Sizes come from character counts only
// (every glyph taken as half an em wide), so they are cheap enough to
// recompute on every clock tick and never depend on the viewport.
import type { DualLayout, Slide, SlideText } from "../content/model";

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

/** The translation's size against the song's own. */
export const SONG_SECOND_FACTOR = 0.82;
export const BILINGUAL_MIN_SIZE = 24;
/** The rule between the stacked languages, margins included, in canvas pixels. */
export const BILINGUAL_GAP = 48;
const SONG_LINE = 1.22;

export interface BilingualSizes {
  size: number;
  secondSize: number;
}

/**
 * One size for a song slide and its translation, both wrapped as the page
 * wraps them: stacked they share the height, split each has a column.
 */
export function fitBilingualSong(
  first: readonly string[],
  second: readonly string[],
  layout: DualLayout,
  maxWidth = 1600,
  maxHeight = 820,
  maxSize = 96,
): BilingualSizes {
  const columnWidth = layout === "split" ? (maxWidth - 80) / 2 : maxWidth;
  const heightOf = (lines: readonly string[], size: number) =>
    wrapLines({ lines: [...lines] }, Math.floor(columnWidth / (size * HALF_EM))).length * size * SONG_LINE;
  for (let size = maxSize; size > BILINGUAL_MIN_SIZE; size -= 2) {
    const secondSize = size * SONG_SECOND_FACTOR;
    const a = heightOf(first, size);
    const b = heightOf(second, secondSize);
    const fits = layout === "split" ? a <= maxHeight && b <= maxHeight : a + BILINGUAL_GAP + b <= maxHeight;
    if (fits) return { size, secondSize };
  }
  return { size: BILINGUAL_MIN_SIZE, secondSize: BILINGUAL_MIN_SIZE * SONG_SECOND_FACTOR };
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
  /** A bilingual song's translation, at most two lines. */
  secondLines?: string[];
  size: number;
}

/** Lines gathered into at most `count`, each taking a run of whole lines: nothing is dropped. */
export function packLines(lines: readonly string[], count: number): string[] {
  const kept = lines.filter((line) => line.trim() !== "");
  if (kept.length <= count) return kept;
  const per = Math.ceil(kept.length / count);
  const out: string[] = [];
  for (let at = 0; at < kept.length; at += per) out.push(kept.slice(at, at + per).join(" "));
  return out;
}

/** Inner width of the banner on the canvas. */
export const BANNER_WIDTH = 1628;

/** The band of a bilingual song slide: two lines of each language at most, sized so the longest fits the width. */
function bilingualBanner(slide: Slide): BannerText {
  const bodyLines = packLines(slide.text.lines, 2);
  const secondLines = packLines(slide.secondary?.lines ?? [], 2);
  const widest = Math.max(1, ...bodyLines.map((line) => line.length), ...secondLines.map((line) => line.length * SONG_SECOND_FACTOR));
  const size = Math.floor(Math.max(26, Math.min(46, BANNER_WIDTH / (widest * HALF_EM))));
  return { heading: slide.label ?? "", bodyLines, secondLine: null, secondLines, size };
}

/** What the lower-third banner shows for a slide, or null for a countdown (it has no banner form). */
export function bannerText(slide: Slide): BannerText | null {
  if (slide.kind === "countdown") return null;
  if (slide.kind === "song" && slide.secondary && slide.secondary.lines.some((line) => line.trim() !== "")) return bilingualBanner(slide);
  const isScripture = slide.kind === "scripture";
  const heading = (isScripture ? slide.text.reference : slide.kind === "announcement" ? slide.title : slide.label) ?? "";
  const bodyLines = isScripture ? [slide.text.lines.join(" ")] : [...slide.text.lines];
  const secondLine = isScripture && slide.secondary ? slide.secondary.lines.join(" ") : null;
  const total = bodyLines.join(" ").length + (secondLine?.length ?? 0);
  const size = total > 260 ? 34 : total > 160 ? 40 : bodyLines.length > 2 ? 42 : 50;
  return { heading, bodyLines, secondLine, size };
}
