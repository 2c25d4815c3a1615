// How churches look a song up: by its book and number ("JEM 123", "ALL 36-12",
// "Arc-en-Ciel 45"), the book by its name or its usual abbreviation, or by an
// author. Case, accents and punctuation do not count.
import type { SongFacts } from "../model";
import { foldAccents } from "../../shared/foldAccents";

/** Letters and digits only, folded: "J'aime l'Éternel" → "jaimeleternel". */
const squash = (text: string) => foldAccents(text).replace(/[^\p{L}\p{N}]+/gu, "");

// The French songbooks' names and the abbreviations churches write for them; a
// book written either way is the same book.
const KnownBooks: readonly (readonly string[])[] = [
  ["J'aime l'Éternel", "JEM"],
  ["Alléluia", "ALL"],
  ["Arc-en-Ciel", "AEC", "AC"],
  ["À toi la gloire", "ATG", "ATLG"],
];

const bookKeys = new Map<string, string>(KnownBooks.flatMap((names) => names.map((name) => [squash(name), squash(names[0])] as const)));

const bookKey = (book: string) => {
  const squashed = squash(book);
  return bookKeys.get(squashed) ?? squashed;
};

/** "036-012", "36.12" and "36/12" are one number. */
const numberKey = (number: string) =>
  number
    .trim()
    .split(/\s*[-./]\s*/)
    .map((part) => part.replace(/^0+(?=\d)/, ""))
    .join("-");

const BOOK_QUERY = /^(.*?\D)\s*(?:n°|no\.?|#)?\s*(\d+(?:\s*[-./]\s*\d+)*)$/iu;

/** Whether a typed book matches a song's: same book, or the start of its name. */
function bookMatches(typed: string, book: string): boolean {
  const want = bookKey(typed);
  if (want === "") return false;
  const have = bookKey(book);
  return have === want || (want.length >= 3 && squash(book).startsWith(squash(typed)));
}

export function matchesBookNumber(facts: SongFacts | undefined, query: string): boolean {
  if (!facts?.book || !facts.number) return false;
  const match = BOOK_QUERY.exec(query.trim());
  if (!match) return false;
  return numberKey(match[2]) === numberKey(facts.number) && bookMatches(match[1], facts.book);
}

export function matchesAuthor(facts: SongFacts | undefined, query: string): boolean {
  const words = foldAccents(query).split(/[^\p{L}\p{N}]+/u).filter((word) => word !== "");
  // One letter would find every author.
  if (words.join("").length < 2 || !facts?.authors?.length) return false;
  const authors = facts.authors.map((author) => foldAccents(author));
  return words.every((word) => authors.some((author) => author.includes(word)));
}

/** Whether a song answers a search by its book and number or by one of its authors. */
export function songMatches(item: { song?: SongFacts }, query: string): boolean {
  return matchesBookNumber(item.song, query) || matchesAuthor(item.song, query);
}

/**
 * What a fuzzy search over free text should find a song by: its book under each
 * of the book's names, with the number, and its authors.
 */
export function songSearchText(facts: SongFacts | undefined): string {
  if (!facts) return "";
  const names = facts.book ? (KnownBooks.find((known) => known.some((name) => squash(name) === squash(facts.book ?? ""))) ?? [facts.book]) : [];
  const books = names.map((name) => (facts.number ? `${name} ${facts.number}` : name));
  return [...books, ...(facts.authors ?? [])].join(" ");
}

/** "JEM 123", as a list shows where a song comes from; empty without a book. */
export function songBookLabel(facts: SongFacts | undefined): string {
  if (!facts?.book) return "";
  return facts.number ? `${facts.book} ${facts.number}` : facts.book;
}

/** Under a song's title: who wrote it, its rights, its CCLI number and its book. */
export function songFactsLine(facts: SongFacts): string {
  const parts: string[] = [];
  if (facts.authors?.length) parts.push(facts.authors.join(", "));
  if (facts.copyright) parts.push(/^(©|\(c\))/i.test(facts.copyright) ? facts.copyright : `© ${facts.copyright}`);
  if (facts.ccli) parts.push(`CCLI ${facts.ccli}`);
  const book = songBookLabel(facts);
  if (book) parts.push(book);
  return parts.join(" · ");
}
