// A song's translation pasted beside its lyrics: cut into the same sections,
// matched section by section to the slides the lyrics give, and written back
// as text when the lyrics editor opens on a bilingual song.
import { chunkLines, splitLyrics } from "../content/lyrics";
import { splitChordText } from "../content/chords/chordLine";
import type { DualLayout, Item, Slide } from "../content/model";

const ChunkMark = / \(\d+\/\d+\)$/u;
const baseLabel = (label: string) => label.replace(ChunkMark, "");

/** One row of the pairs preview: a section of the lyrics and what the translation gives it. */
export interface TranslationPair {
  label: string;
  first: string;
  /** Absent: the section has no translation. */
  second?: string;
}

export interface PairedTranslation {
  slides: Slide[];
  pairs: TranslationPair[];
  /** Said in the dialog when the two texts do not have the same sections; null when they match. */
  notice: string | null;
}

interface Run {
  label: string;
  slides: Slide[];
}

/** Consecutive slides of one section, as the split cuts a long one. */
function runsOf(slides: readonly Slide[]): Run[] {
  const runs: Run[] = [];
  for (const slide of slides) {
    const label = baseLabel(slide.label);
    const last = runs[runs.length - 1];
    if (last && last.label === label && ChunkMark.test(slide.label)) last.slides.push(slide);
    else runs.push({ label, slides: [slide] });
  }
  return runs;
}

/** The translation's lines over the slides of a section: the same cut when the counts agree, else even pieces. */
function spread(lines: string[], run: Run): string[][] {
  const sizes = run.slides.map((slide) => slide.text.lines.length);
  if (sizes.reduce((a, b) => a + b, 0) === lines.length) {
    let at = 0;
    return sizes.map((size) => lines.slice(at, (at += size)));
  }
  if (run.slides.length === 1) return [lines];
  const pieces = chunkLines(lines, Math.ceil(lines.length / run.slides.length));
  return run.slides.map((_, index) => pieces[index] ?? []);
}

const plural = (n: number, one: string, many: string) => `${n} ${n > 1 ? many : one}`;

/**
 * The slides with their translation as secondary lines. Sections are matched by
 * name, the n-th of a name with the n-th, a repeated one taking its first
 * translation again; when no name matches at all they are matched in order.
 */
export function pairTranslation(preview: readonly Slide[], translation: string, languages: [string, string], layout: DualLayout = "stacked"): PairedTranslation {
  const plain = splitChordText(translation).plain;
  const split = splitLyrics(plain, { maxLines: Number.MAX_SAFE_INTEGER, mode: "song" });
  // A first line alone is the translated title, as in the lyrics: not sung.
  const translated = split.slides.map((slide) => ({ label: slide.label, lines: slide.lines }));
  const runs = runsOf(preview);
  const byName = runs.some((run) => translated.some((section) => section.label === run.label));
  const used = new Set<number>();
  const seen = new Map<string, number>();

  const slides: Slide[] = [];
  const pairs: TranslationPair[] = [];
  const missing: string[] = [];
  runs.forEach((run, position) => {
    let found = -1;
    if (byName) {
      const occurrence = seen.get(run.label) ?? 0;
      seen.set(run.label, occurrence + 1);
      const named = translated.flatMap((section, index) => (section.label === run.label ? [index] : []));
      found = named[occurrence] ?? named[0] ?? -1;
    } else if (position < translated.length) {
      found = position;
    }
    const pieces = found >= 0 ? spread(translated[found].lines, run) : [];
    if (found >= 0) used.add(found);
    else missing.push(run.label);
    run.slides.forEach((slide, index) => {
      const lines = pieces[index] ?? [];
      const text = { ...slide.text, lang: languages[0] };
      // Stacked is what a slide without a layout draws: only side by side is written down.
      const paired: Slide = lines.length > 0 ? { ...slide, text, secondary: { lines, lang: languages[1] } } : { ...slide, text };
      if (lines.length > 0 && layout === "split") paired.dualLayout = "split";
      slides.push(paired);
    });
    const second = pieces.flat()[0];
    pairs.push(second !== undefined ? { label: run.label, first: run.slides[0].text.lines[0] ?? "", second } : { label: run.label, first: run.slides[0].text.lines[0] ?? "" });
  });

  const unused = translated.flatMap((section, index) => (used.has(index) ? [] : [section.label || `bloc ${index + 1}`]));
  let notice: string | null = null;
  if (missing.length > 0 || unused.length > 0 || runs.length !== translated.length) {
    const parts = [`Le texte compte ${plural(runs.length, "bloc", "blocs")}, la traduction ${plural(translated.length, "bloc", "blocs")}.`];
    if (missing.length > 0) parts.push(`Sans traduction : ${[...new Set(missing)].join(", ")}.`);
    if (unused.length > 0) parts.push(`Non utilisé${unused.length > 1 ? "s" : ""} : ${unused.join(", ")}.`);
    notice = parts.join(" ");
  }
  return { slides, pairs, notice };
}

/** The translation of a bilingual song as the translation field shows it, under the lyrics' section names. */
export function translationToText(item: Pick<Item, "slides">): string {
  const parts: string[] = [];
  let previous: string | undefined;
  for (const slide of item.slides) {
    const lines = slide.secondary?.lines ?? [];
    // A header alone would repeat the section sung before under that name.
    if (lines.length === 0) continue;
    const label = baseLabel(slide.label);
    if (label !== previous) parts.push("", label);
    previous = label;
    parts.push(...lines);
  }
  return parts.join("\n").replace(/\n{3,}/g, "\n\n").trim();
}

/** Whether a song holds any translated line. */
export function hasTranslatedSlides(item: Pick<Item, "slides">): boolean {
  return item.slides.some((slide) => slide.secondary?.lines.some((line) => line.trim() !== ""));
}
