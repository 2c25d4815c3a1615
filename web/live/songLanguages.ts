// Which language of a bilingual song each screen shows. A slide without a
// translation shows its own lines whatever was asked, so a song in one
// language looks the same everywhere.
import type { OutputKind } from "../app/outputKinds";
import type { Slide } from "../content/model";

export const SongLanguageChoices = ["first", "second", "both"] as const;
export type SongLanguageChoice = (typeof SongLanguageChoices)[number];

/** The output kinds and the phone remote's preview. */
export type SongLanguageTarget = OutputKind | "remote";
export const SongLanguageTargets: readonly SongLanguageTarget[] = ["main", "stream", "lower-third", "chroma", "stage", "remote"];

export type SongLanguages = Partial<Record<SongLanguageTarget, SongLanguageChoice>>;

export const DefaultSongLanguage: SongLanguageChoice = "both";

export function isSongLanguageChoice(value: unknown): value is SongLanguageChoice {
  return (SongLanguageChoices as readonly unknown[]).includes(value);
}

/** The choice of one screen; absent means both. */
export function songLanguageFor(languages: SongLanguages | undefined, target: SongLanguageTarget): SongLanguageChoice {
  const choice = languages?.[target];
  return isSongLanguageChoice(choice) ? choice : DefaultSongLanguage;
}

/** The known entries of a stored or received record; anything else is dropped. */
export function parsedSongLanguages(value: unknown): SongLanguages | undefined {
  if (typeof value !== "object" || value === null || Array.isArray(value)) return undefined;
  const out: SongLanguages = {};
  for (const target of SongLanguageTargets) {
    const choice = (value as Record<string, unknown>)[target];
    if (isSongLanguageChoice(choice)) out[target] = choice;
  }
  return out;
}

export interface SongLines {
  lines: string[];
  /** The translation drawn under or beside the lines; absent when one language is shown. */
  second?: string[];
}

/** Whether a song slide holds a translation worth drawing. */
export function hasTranslation(slide: Pick<Slide, "kind" | "secondary">): boolean {
  return slide.kind === "song" && !!slide.secondary && slide.secondary.lines.some((line) => line.trim() !== "");
}

/** The lines a screen draws for a song slide under a choice. Other kinds come back as they are. */
export function songLinesFor(slide: Pick<Slide, "kind" | "text" | "secondary">, choice: SongLanguageChoice): SongLines {
  if (!hasTranslation(slide)) return { lines: slide.text.lines };
  const second = slide.secondary!.lines;
  if (choice === "first") return { lines: slide.text.lines };
  if (choice === "second") return { lines: second };
  return { lines: slide.text.lines, second };
}

/** The slide as one screen shows it: the record the renderers and the stage's own text helpers already read. */
export function slideInLanguage<S extends Slide>(slide: S, choice: SongLanguageChoice): S {
  if (!hasTranslation(slide)) return slide;
  const { lines, second } = songLinesFor(slide, choice);
  const { secondary, ...rest } = slide;
  const text = { ...slide.text, lines, lang: choice === "second" ? secondary!.lang : slide.text.lang };
  return (second ? { ...rest, text, secondary } : { ...rest, text }) as S;
}
