// Library records kept in the control room's local store, and the small
// helpers every Bible source shares.
import { BIBLE_BOOKS } from "./bible/books";

export const ItemKinds = ["song", "scripture", "announcement", "countdown"] as const;
export type ItemKind = (typeof ItemKinds)[number];
export type SlideKind = ItemKind;

export const SongSections = ["verse", "chorus", "prechorus", "bridge", "tag", "intro", "outro"] as const;
export type SongSection = (typeof SongSections)[number];
export type SectionKind = SongSection | "scripture" | "announcement" | "countdown";

export const SectionLabels: Record<SectionKind | "blank", string> = {
  verse: "Couplet",
  chorus: "Refrain",
  prechorus: "Pré-refrain",
  bridge: "Pont",
  tag: "Tag",
  intro: "Intro",
  outro: "Final",
  scripture: "Verset",
  announcement: "Annonce",
  countdown: "Compte à rebours",
  blank: "Vide",
};

/** "preset" ids are keys of the background preset table; an unknown key draws as "aurora". */
export type Background =
  | { type: "preset"; id: string }
  | { type: "color"; color: string }
  | { type: "image"; url: string; dim?: number }
  | { type: "video"; url: string; dim?: number };

/** Dim of image and video backgrounds when the record has none. */
export const DefaultBackgroundDim = 0.35;

export interface SlideText {
  lines: string[];
  reference?: string;
  version?: string;
  /** A song's language code ("fr", "en"), on each side of a bilingual slide. */
  lang?: string;
}

export type DualLayout = "split" | "stacked";

export interface Slide {
  id: string;
  kind: SlideKind;
  section: SectionKind;
  label: string;
  title?: string;
  text: SlideText;
  secondary?: SlideText;
  dualLayout?: DualLayout;
  countdownSec?: number;
  background?: Background;
  /** Chord lines for the musicians, one per text line, chords inline in brackets: "[G]Amazing [C]grace". */
  chords?: string[];
}

/** A slide's own label, else the name of its section. */
export function slideLabel(slide: Pick<Slide, "label" | "section">): string {
  return slide.label || SectionLabels[slide.section] || "";
}

/** What an imported song brings besides its slides. */
export interface SongFacts {
  authors?: string[];
  copyright?: string;
  ccli?: string;
  /** Songbook name, e.g. "JEM". */
  book?: string;
  number?: string;
  /** The source's verse order, as its own verse ids. */
  verseOrder?: string[];
  /** Format the song came from. */
  source?: string;
  /** The key the chords are written in ("G", "Bb", "Rém"); the first chord tells it otherwise. */
  key?: string;
  /** The band's transposition, in semitones (−11…+11), and the capo's fret (0…11). */
  transpose?: number;
  capo?: number;
}

export interface Item {
  id: string;
  kind: ItemKind;
  title: string;
  slides: Slide[];
  background?: Background;
  song?: SongFacts;
  /** A bilingual song's two languages: the slides' text, then their secondary lines. */
  languages?: [string, string];
  createdAt: number;
  updatedAt: number;
}

/** Id of the scripture pseudo-item that lives only in the control store's memory. */
export const BibleLiveItemId = "bible-live";

export interface Playlist {
  id: string;
  name: string;
  itemIds: string[];
  updatedAt: number;
}

export const MainPlaylistId = "main";

/** Book id → chapters → verse texts; position 0 is chapter 1 / verse 1. */
export type BibleBooks = Record<string, string[][]>;

export interface BibleVersion {
  code: string;
  name: string;
  lang: string;
  source: string;
  license?: string;
  books: BibleBooks;
}

export type MediaType = "image" | "video";

export interface MediaAsset {
  id: string;
  name: string;
  url: string;
  type: MediaType;
  createdAt: number;
}

export interface BiblePrefs {
  primary: string;
  secondary: string | null;
  layout: DualLayout;
}

/** What the control store uses while `bible.prefs` is not stored. */
export const DefaultBiblePrefs: BiblePrefs = { primary: "LSG", secondary: "KJV", layout: "split" };

/** Book ids in canonical order (1 = "Gen" … 66 = "Rev"); the keys allowed in `BibleVersion.books`. */
export const BibleBookIds: readonly string[] = BIBLE_BOOKS.map((book) => book.id);
const bookIdSet: ReadonlySet<string> = new Set(BibleBookIds);

/** Upper bound of chapters per book and of verses per chapter. */
export const MaxChapterOrVerse = 200;

/** The free versions the Bible install section names. */
export const knownVersions: readonly { code: string; name: string; lang: string }[] = [
  { code: "LSG", name: "Louis Segond 1910", lang: "fr" },
  { code: "DARBY", name: "Darby (1885)", lang: "fr" },
  { code: "MARTIN", name: "Martin (1744)", lang: "fr" },
  { code: "OST", name: "Ostervald (1881)", lang: "fr" },
  { code: "KJV", name: "King James Version", lang: "en" },
  { code: "WEB", name: "World English Bible", lang: "en" },
];

/** A random v4 UUID where the engine offers one (secure contexts only), else a random base-36 text. */
export function newId(): string {
  const c = globalThis.crypto as Crypto | undefined;
  if (c && typeof c.randomUUID === "function") return c.randomUUID();
  return Math.random().toString(36).slice(2) + Date.now().toString(36);
}

function isPosition(n: unknown): n is number {
  return typeof n === "number" && Number.isInteger(n) && n >= 1 && n <= MaxChapterOrVerse;
}

/**
 * Stores one verse, growing the book's lists densely with empty entries.
 * Out-of-bounds positions and unknown books are dropped silently; a verse met
 * twice gets the pieces joined by one space.
 */
export function putVerse(books: BibleBooks, bookId: string, chapter: number, verse: number, text: string): void {
  if (!bookIdSet.has(bookId) || !isPosition(chapter) || !isPosition(verse)) return;
  const chapters = Object.hasOwn(books, bookId) ? books[bookId] : (books[bookId] = []);
  while (chapters.length < chapter) chapters.push([]);
  const verses = chapters[chapter - 1];
  while (verses.length < verse) verses.push("");
  const clean = String(text).replace(/\s+/g, " ").trim();
  // An empty piece adds nothing; joining it would leave a trailing space.
  if (clean === "") return;
  const held = verses[verse - 1];
  verses[verse - 1] = held ? `${held} ${clean}` : clean;
}

/** Number of non-empty verse texts over the whole version. */
export function countVerses(version: Pick<BibleVersion, "books">): number {
  let count = 0;
  for (const chapters of Object.values(version.books ?? {})) {
    if (!Array.isArray(chapters)) continue;
    for (const verses of chapters) {
      if (!Array.isArray(verses)) continue;
      for (const text of verses) if (typeof text === "string" && text !== "") count++;
    }
  }
  return count;
}
