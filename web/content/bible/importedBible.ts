// What every Bible import shares, whatever the file's format: the operator's
// messages, the bound on a verse, and the making of the new version from what
// a file holds and what the operator typed.
import { BIBLE_BOOKS } from "./books";
import { putVerse, type BibleBooks, type BibleVersion } from "../model";

/** What the install section passes; empty texts count as absent. */
export type BibleImportValues = { code?: string; name?: string; lang?: string; license?: string };

/** What one file holds: its verses, and what it says of itself. */
export type BibleFileReading = { books: BibleBooks; file: BibleImportValues };

export const BibleImportMessages = {
  noVerse: "Aucun verset trouvé dans ce fichier.",
  badJson: "Structure JSON non reconnue.",
  verseTooLong: (place: string, length: number) =>
    `Verset trop long (${place}) : ${groupedDigits(length)} caractères, au plus ${groupedDigits(VerseMaxLength)}. Corrigez ce verset dans le fichier.`,
} as const;

/**
 * The longest verse an import takes. Real verses stay under a thousand characters (Esther
 * 8:9, the longest, has about 450); a longer one is a broken file, and would make a slide
 * no screen shows and the server refuses.
 */
export const VerseMaxLength = 8000;

/** 60000000 → "60 000 000", grouped with no-break spaces as French writes numbers. */
function groupedDigits(value: number): string {
  return String(value).replace(/\B(?=(\d{3})+(?!\d))/g, "\u00a0");
}

/** Refuses books holding a verse over VerseMaxLength, naming the first one found. */
export function checkVerseLengths(books: BibleBooks): void {
  for (const book of BIBLE_BOOKS) {
    const chapters = Object.hasOwn(books, book.id) ? books[book.id] : [];
    chapters.forEach((verses, c) =>
      verses.forEach((text, v) => {
        if (text.length > VerseMaxLength) throw new BibleImportError(BibleImportMessages.verseTooLong(`${book.fr} ${c + 1}:${v + 1}`, text.length));
      }),
    );
  }
}

/** An import failure whose message is written for the operator. */
export class BibleImportError extends Error {
  constructor(message: string) {
    super(message);
    this.name = "BibleImportError";
  }
}

export const BibleCodeMaxLength = 12;

/** A version code as stored: upper case, at most 12 characters. */
export function bibleCode(text: string): string {
  return text.toUpperCase().slice(0, BibleCodeMaxLength);
}

export function present(text: unknown): string | undefined {
  return typeof text === "string" && text !== "" ? text : undefined;
}

export function newImportedBible(values: BibleImportValues, source: string, file: BibleImportValues, books: BibleBooks): BibleVersion {
  const code = bibleCode(present(values.code) ?? present(file.code) ?? "");
  const name =
    present(values.name) ?? present(file.name) ?? present(values.code) ?? present(file.code) ?? "Bible importée";
  const bible: BibleVersion = {
    code,
    name,
    lang: present(values.lang) ?? present(file.lang) ?? "fr",
    source,
    books,
  };
  const license = present(values.license) ?? present(file.license);
  if (license !== undefined) bible.license = license;
  return bible;
}

/** "segond_1910.json" → "SEGOND19"; "BIBLE" when no letter or digit is left. */
export function codeFromFileName(fileName: string): string {
  const base = fileName.replace(/\.[^.]*$/, "");
  return base.replace(/[^A-Za-z0-9]/g, "").slice(0, 8).toUpperCase() || "BIBLE";
}

/** What the operator is told after "Import impossible : ": our own messages and the JSON parser's, nothing else. */
export function importFailureMessage(error: unknown): string {
  if (error instanceof BibleImportError || error instanceof SyntaxError) return error.message;
  return "fichier illisible.";
}

/** Adds one file's books to others; a verse both hold gets both texts, as putVerse joins them. */
export function mergeBooks(into: BibleBooks, from: BibleBooks): void {
  for (const [bookId, chapters] of Object.entries(from)) {
    if (!Object.hasOwn(into, bookId)) {
      into[bookId] = chapters;
      continue;
    }
    chapters.forEach((verses, c) => verses.forEach((text, v) => putVerse(into, bookId, c + 1, v + 1, text)));
  }
}

/** Leading decimal digits as a number ("12" → 12, "3-4" → 3); NaN when there are none. */
export function leadingNumber(value: unknown): number {
  if (typeof value === "number") return value;
  if (typeof value !== "string") return NaN;
  const match = /^\s*(\d+)/.exec(value);
  return match ? Number(match[1]) : NaN;
}

export const hasText = (buffer: string) => /\S/.test(buffer);
