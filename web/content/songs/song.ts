// The neutral song every reader gives, whatever its file format; toItem turns it
// into a library item.
import type { SongSection } from "../model";

export interface SongVerse {
  /** The source's own id ("v1", "c", "b2"), as its verse order names it. */
  id: string;
  type: SongSection;
  number?: number;
  lines: string[];
  /** One per line, chords inline in brackets; absent when the verse has none. */
  chords?: string[];
  /** The verse's language when it is not the song's first (a verse only written in the second). */
  lang?: string;
  /** The same verse in the song's second language; absent when it has none. */
  translation?: string[];
}

export interface NeutralSong {
  title: string;
  authors?: string[];
  copyright?: string;
  ccli?: string;
  book?: string;
  number?: string;
  /** The key the chords are written in, as the file gives it. */
  key?: string;
  /** A song written in two languages: its lines', then its translations'. */
  languages?: [string, string];
  verses: SongVerse[];
  /** Verse ids in singing order; a chorus sung twice is named twice. */
  verseOrder?: string[];
}

/** A failure the operator is told as is, after the file's name. */
export class SongImportError extends Error {
  constructor(message: string) {
    super(message);
    this.name = "SongImportError";
  }
}

export const SongImportMessages = {
  unknownFormat: "format de chant non reconnu.",
  noSong: "aucun chant trouvé dans ce fichier.",
  noTitle: "chant sans titre.",
  badXml: "XML illisible.",
  badJson: "JSON illisible.",
  notASong: "cet élément n'est pas un chant.",
  unknownVersion: "fichier d'une version plus récente ou inconnue.",
  badArchive: "archive zip illisible.",
  emptyArchive: "aucun fichier de chant dans cette archive.",
  badDatabase: "base de données illisible.",
  missingWords: "SongWords.db manquant à côté de Songs.db.",
  missingSongs: "Songs.db manquant à côté de SongWords.db.",
  unreadable: "fichier illisible.",
} as const;

/** What the operator is told for a failure: our own messages, nothing from inside a library. */
export function songFailureMessage(error: unknown): string {
  return error instanceof SongImportError ? error.message : SongImportMessages.unreadable;
}

const SectionLetters: Readonly<Record<string, SongSection>> = {
  v: "verse",
  c: "chorus",
  r: "chorus",
  p: "prechorus",
  b: "bridge",
  t: "tag",
  o: "tag",
  i: "intro",
  e: "outro",
};

/** The section a short verse id names ("v1", "C2", "b"); verse when the letter is unknown. */
export function sectionOfVerseId(id: string): SongSection {
  return SectionLetters[id.trim().charAt(0).toLowerCase()] ?? "verse";
}

/** The number at the end of a verse id, if any. */
export function numberOfVerseId(id: string): number | undefined {
  const match = /(\d+)\s*$/.exec(id);
  return match ? Number(match[1]) : undefined;
}

const IdLetters: Readonly<Record<SongSection, string>> = {
  verse: "v",
  chorus: "c",
  prechorus: "p",
  bridge: "b",
  tag: "t",
  intro: "i",
  outro: "e",
};

/** The short id of a section and number, as OpenLyrics writes it ("v1", "c"). */
export function verseIdOf(type: SongSection, number?: number): string {
  return IdLetters[type] + (number ?? "");
}

/** Trimmed text, or undefined when nothing is left. */
export function present(text: unknown): string | undefined {
  if (typeof text !== "string" && typeof text !== "number") return undefined;
  const clean = String(text).replace(/\s+/g, " ").trim();
  return clean === "" ? undefined : clean;
}

/** Author names from one field: "A | B", "A; B", "A & B", "A and B", "A et B". */
export function splitAuthors(text: string | undefined): string[] {
  if (!text) return [];
  return text
    .split(/\s*(?:\||;|\s&\s|\bet\b|\band\b|\/)\s*/u)
    .map((name) => name.trim())
    .filter((name) => name !== "");
}

/** "JEM 123", "JEM / 123", "ALL 36-12": a songbook's name before its number; a bare number has no book. */
export function splitBookNumber(text: string | undefined): { book?: string; number?: string } {
  const clean = present(text);
  if (!clean) return {};
  const split = /^(.*?)[\s/#,:]*(\d+(?:[.-]\d+)*)$/.exec(clean);
  if (!split) return { book: clean };
  return split[1] ? { book: split[1].trim(), number: split[2] } : { number: split[2] };
}
