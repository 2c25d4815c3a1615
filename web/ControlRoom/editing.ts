// The pure steps behind the item view's editing tools: the slide editor's
// field changes and save transform, the item background choice, and the
// paste dialog's effective title, preview records and saved item.
import { newId, SectionLabels, type Background, type Item, type ItemKind, type SectionKind, type Slide } from "../content/model";
import { splitLyrics, type SplitMode, type SplitOptions, type SplitResult } from "../content/lyrics";
import { chordsForSlides, splitChordText } from "../content/chords/chordLine";
import { StateLimitBytes } from "../live/protocol";
import { cutText, kilobytes, stateBytes } from "./store/limits";

/** Countdown length in the minutes field; a slide without one counts as five minutes. */
export const CountdownMinutes = { min: 1, max: 180, fallbackSec: 300 } as const;

/** Longest label an announcement slide takes from its title. */
export const AnnouncementLabelLength = 24;

/** What the minutes field shows for a countdown slide. */
export function countdownMinutes(slide: Pick<Slide, "countdownSec">): number {
  return Math.round((slide.countdownSec ?? CountdownMinutes.fallbackSec) / 60);
}

/** The whole minutes a typed value stands for: not a number, or zero, reads as one; then clamped. */
export function typedMinutes(typed: string): number {
  const value = typed.trim() === "" ? Number.NaN : Number(typed);
  const minutes = Number.isFinite(value) && value !== 0 ? Math.round(value) : CountdownMinutes.min;
  return Math.min(CountdownMinutes.max, Math.max(CountdownMinutes.min, minutes));
}

/** A countdown slide after the minutes field changed: its length and its "m:00" label. */
export function withCountdownMinutes(slide: Slide, typed: string): Slide {
  const minutes = typedMinutes(typed);
  return { ...slide, countdownSec: minutes * 60, label: `${minutes}:00` };
}

// The title a new countdown is given ("Compte à rebours 5 min"); while an item
// still has such a title, it follows the minutes of its first slide.
const TemplateCountdownTitle = /^Compte à rebours \d+ min$/;

/** The title an edited item keeps: its own, or for a countdown still titled by the template, the template's with its minutes. */
export function editedTitle(item: Pick<Item, "kind" | "title">, slides: readonly Slide[]): string {
  const first = slides.find((slide) => slide.kind === "countdown");
  if (item.kind !== "countdown" || !first || !TemplateCountdownTitle.test(item.title)) return item.title;
  return `Compte à rebours ${countdownMinutes(first)} min`;
}

/** A slide after its text area changed: one line per text line, blank ones kept until the save. */
export function withTextLines(slide: Slide, text: string): Slide {
  return { ...slide, text: { ...slide.text, lines: text.split(/\r\n?|\n/) } };
}

/**
 * What the editor says under a slide the server would not take on air, or null. Nothing
 * is cut: the text is kept as typed, and sending it is refused with the same words.
 */
export function slideTooLargeText(slide: Slide): string | null {
  const size = stateBytes(slide);
  if (size <= StateLimitBytes) return null;
  return `Trop long pour l'antenne : ${kilobytes(size)} Ko, le serveur en prend ${kilobytes(StateLimitBytes)} Ko au plus. Partagez ce texte entre plusieurs diapositives.`;
}

/** The slide that " Diapositive" appends to an announcement. */
export function newAnnouncementSlide(): Slide {
  return { id: newId(), kind: "announcement", section: "announcement", label: "Annonce", title: "Titre", text: { lines: ["Détails"] } };
}

/**
 * The editor's working copy as it is saved: an announcement slide is labelled
 * by its title (cut short for the caption), and every text keeps only its
 * lines that hold something.
 */
export function editorSavedSlides(slides: readonly Slide[]): Slide[] {
  return slides.map((slide) => {
    const title = slide.title?.trim() ?? "";
    const label = slide.kind === "announcement" ? cutText(title === "" ? "Annonce" : title, AnnouncementLabelLength) : slide.label;
    return { ...slide, label, text: { lines: slide.text.lines.filter((line) => line.trim() !== "") } };
  });
}

/** The item with one background (or none, for the global one) over all of it: per-slide backgrounds go. */
export function itemWithBackground(item: Item, background: Background | undefined): Item {
  const slides = item.slides.map(({ background: _dropped, ...slide }) => slide);
  const { background: _previous, ...rest } = item;
  return background ? { ...rest, background, slides } : { ...rest, slides };
}

/** The preset id the background picker shows: "" (the global background) unless the item has a preset. */
export function pickerValue(item: Pick<Item, "background">): string {
  return item.background?.type === "preset" ? item.background.id : "";
}

/** The header's count: "3 diapositives", "1 diapositive". */
export function slideCountText(count: number): string {
  return `${count} diapositive${count > 1 ? "s" : ""}`;
}

/** The title a pasted text is saved under. */
export function effectivePasteTitle(typed: string, split: Pick<SplitResult, "title" | "mode">, editedTitle?: string): string {
  const own = typed.trim();
  if (own !== "") return own;
  if (split.title) return split.title;
  if (editedTitle) return editedTitle;
  return split.mode === "prose" ? "Texte" : "Nouveau chant";
}

/** The split as slide records for the preview, with stable ids "p0", "p1" … */
export function previewSlides(split: Pick<SplitResult, "mode" | "slides">, chords: readonly (string[] | undefined)[] = []): Slide[] {
  const kind: ItemKind = split.mode === "prose" ? "announcement" : "song";
  return split.slides.map((slide, index) => {
    const preview: Slide = { id: `p${index}`, kind, section: slide.section, label: slide.label, text: { lines: slide.lines } };
    const lines = chords[index];
    if (lines) preview.chords = lines;
    return preview;
  });
}

/**
 * Pasted text cut into slides; chords in brackets ("[G]Amazing [C]grace")
 * are taken out of the words and kept per slide for the musicians.
 */
export function splitPaste(text: string, options: SplitOptions): { split: SplitResult; chords: (string[] | undefined)[] } {
  const chordText = splitChordText(text);
  if (!chordText.chords.some((line) => line !== "")) return { split: splitLyrics(text, options), chords: [] };
  const split = splitLyrics(chordText.plain, options);
  return { split, chords: chordsForSlides(split.slides.map((slide) => slide.lines), chordText) };
}

/** The distinct sections of the slides, in order of first appearance, with their names. */
export function previewSections(slides: readonly Pick<Slide, "section">[]): { section: SectionKind; label: string }[] {
  const seen = new Set<SectionKind>();
  for (const slide of slides) seen.add(slide.section);
  return [...seen].map((section) => ({ section, label: SectionLabels[section] }));
}

/** Same picture on a thumbnail: lets the preview keep a card whose slide came back unchanged from a new split. */
export function sameSlideContent(a: Slide, b: Slide): boolean {
  return (
    a.kind === b.kind &&
    a.section === b.section &&
    a.label === b.label &&
    a.text.lines.length === b.text.lines.length &&
    a.text.lines.every((line, index) => line === b.text.lines[index]) &&
    (a.chords ?? []).join("\n") === (b.chords ?? []).join("\n") &&
    (a.secondary?.lines ?? []).join("\n") === (b.secondary?.lines ?? []).join("\n")
  );
}

/**
 * The item the paste dialog saves: the edited song with its new title and
 * slides, or a new song. Saved slides are song slides even for prose, so a
 * text pasted as prose plays like any song.
 */
export function pastedItem(preview: readonly Slide[], title: string, edited: Item | undefined, now: number, languages?: [string, string]): Item {
  const slides: Slide[] = preview.map((slide) => ({ ...slide, id: newId(), kind: "song" }));
  // A song whose translation was emptied is a song in one language again.
  const bilingual = languages && slides.some((slide) => slide.secondary) ? { languages } : {};
  if (edited) {
    const { languages: _previous, ...rest } = edited;
    return { ...rest, ...bilingual, title, slides, updatedAt: now };
  }
  return { id: newId(), kind: "song", title, slides, ...bilingual, createdAt: now, updatedAt: now };
}

/** The notice after a paste was saved. */
export function pasteNotice(editing: boolean, title: string, count: number): string {
  return editing ? "Paroles mises à jour" : `« ${title} » créé · ${count} diapositives`;
}

export type PasteModeChoice = "" | SplitMode;
