// JSON Bibles: our own layout (books by id, chapters of verses, with the
// version's code), lists of verse records, and lists of books of chapters.
import { isRecord } from "../../../shared/isRecord";
import { BIBLE_BOOKS, bookByOrder, findBook, type BibleBook } from "../books";
import { BibleImportError, BibleImportMessages, present, type BibleFileReading, type BibleImportValues } from "../importedBible";
import { putVerse, type BibleBooks } from "../../model";

function strictNumber(value: unknown): number {
  if (typeof value === "number") return value;
  if (typeof value === "string" && /^\s*\d+\s*$/.test(value)) return Number(value);
  return NaN;
}


type JsonObject = Record<string, unknown>;

function firstPresent(record: JsonObject, keys: readonly string[]): unknown {
  for (const key of keys) if (record[key] !== undefined && record[key] !== null) return record[key];
  return undefined;
}

function rootFileValues(value: unknown): BibleImportValues {
  if (!isRecord(value)) return {};
  return {
    name: present(value.name) ?? present(value.translation),
    code: present(value.abbreviation) ?? present(value.version),
  };
}

/** Our own layout, told apart from the other JSON layouts in the import's result. */
export const OwnJsonFormat = "moltrey-json";

export type JsonBibleReading = BibleFileReading & { layout?: typeof OwnJsonFormat };

/** A parsed JSON file: our own layout, a list of verse records, or a list of books of chapters. */
export function readJsonBible(value: unknown): JsonBibleReading {
  if (isRecord(value) && isRecord(value.books) && typeof value.code === "string") {
    return { ...readOwnJson(value), layout: OwnJsonFormat };
  }
  const verseList = Array.isArray(value) ? value : isRecord(value) && Array.isArray(value.verses) ? value.verses : undefined;
  if (verseList && verseList.length > 0 && isRecord(verseList[0]) && ("verse" in verseList[0] || "v" in verseList[0])) {
    return { books: readVerseRecords(verseList), file: rootFileValues(value) };
  }
  const bookList = Array.isArray(value) ? value : isRecord(value) && Array.isArray(value.books) ? value.books : undefined;
  if (bookList) return { books: readBookList(bookList), file: rootFileValues(value) };
  throw new BibleImportError(BibleImportMessages.badJson);
}

function readOwnJson(value: JsonObject): BibleFileReading {
  const books: BibleBooks = {};
  for (const [key, chapters] of Object.entries(value.books as JsonObject)) {
    const book = findBook(key);
    if (!book || !Array.isArray(chapters)) continue;
    chapters.forEach((verses, c) => {
      if (!Array.isArray(verses)) return;
      verses.forEach((text, v) => {
        if (typeof text === "string" && text !== "") putVerse(books, book.id, c + 1, v + 1, text);
      });
    });
  }
  const file = { code: value.code as string, name: present(value.name), lang: present(value.lang), license: present(value.license) };
  return { books, file };
}

function resolveRecordBook(value: unknown): BibleBook | undefined {
  if (value === undefined) return undefined;
  if (typeof value === "number") {
    const byOrder = bookByOrder(value);
    if (byOrder) return byOrder;
  }
  return findBook(String(value));
}

function readVerseRecords(list: unknown[]): BibleBooks {
  const books: BibleBooks = {};
  for (const element of list) {
    if (!isRecord(element)) continue;
    const book = resolveRecordBook(firstPresent(element, ["book", "book_name", "b", "book_id"]));
    const text = present(element.text !== undefined ? element.text : element.t);
    if (!book || text === undefined) continue;
    const chapter = strictNumber(firstPresent(element, ["chapter", "c"]));
    const verse = strictNumber(firstPresent(element, ["verse", "v"]));
    putVerse(books, book.id, chapter, verse, text);
  }
  return books;
}

function readBookList(list: unknown[]): BibleBooks {
  const fullCanon = list.length === BIBLE_BOOKS.length;
  let resolved = list.map((element, index) => {
    if (!isRecord(element)) return undefined;
    const label = firstPresent(element, ["abbrev", "name", "book"]);
    const book = label !== undefined ? findBook(String(label)) : undefined;
    return book ?? (fullCanon ? BIBLE_BOOKS[index] : undefined);
  });
  // A list of all 66 books whose labels land twice on one book (an abbreviation of
  // another language, such as "jud" for Judges) is read by position instead.
  if (fullCanon && new Set(resolved.map((book) => book?.id)).size !== BIBLE_BOOKS.length) {
    resolved = list.map((_, index) => BIBLE_BOOKS[index]);
  }
  const books: BibleBooks = {};
  list.forEach((element, index) => {
    const book = resolved[index];
    if (!isRecord(element) || !book || !Array.isArray(element.chapters)) return;
    element.chapters.forEach((chapter: unknown, c: number) => {
      if (Array.isArray(chapter)) {
        chapter.forEach((text, v) => {
          if (typeof text === "string") putVerse(books, book.id, c + 1, v + 1, text);
        });
      } else if (isRecord(chapter) && Array.isArray(chapter.verses)) {
        const chapterNumber = chapter.chapter !== undefined ? strictNumber(chapter.chapter) : c + 1;
        chapter.verses.forEach((entry: unknown, v: number) => {
          if (typeof entry === "string") putVerse(books, book.id, chapterNumber, v + 1, entry);
          else if (isRecord(entry)) {
            const verse = entry.verse !== undefined ? strictNumber(entry.verse) : v + 1;
            const text = present(entry.text);
            if (text !== undefined) putVerse(books, book.id, chapterNumber, verse, text);
          }
        });
      }
    });
  });
  return books;
}
