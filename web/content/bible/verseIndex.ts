// A word index of one Bible version, so that a search over several full
// versions answers between two keystrokes. It gives exactly what a linear
// scan of every verse would give: a term holds only letters and digits, so it
// can only start one word (a run of letters and digits) of a folded verse, and
// a verse matches the term exactly when one of its words starts with it.
import { BIBLE_BOOKS } from "./books";
import type { BibleBooks } from "../model";
import { foldForSearch, searchTerms } from "./scripture";

/** Where a verse stands: its book's position in the book table, its chapter and verse. */
export type VerseLocation = { book: number; chapter: number; verse: number };

/**
 * Verses are numbered in canonical order (book table,
 * chapter, verse; empty verses left out), so the postings of every word are in
 * result order. Everything lives in a few typed arrays and one string, which
 * are cheap to hold and to hand from a worker to the page.
 */
export interface VerseIndex {
  verseCount: number;
  /** Per verse number: book position, chapter and verse. */
  verseBook: Uint8Array;
  verseChapter: Uint16Array;
  verseNumber: Uint16Array;
  /** Every distinct folded word, each preceded by "\n". */
  words: string;
  /** Offset in `words` of each word's first character. */
  wordStarts: Uint32Array;
  /** The verse numbers of word w are postings[postingStarts[w] .. postingStarts[w + 1]). */
  postingStarts: Uint32Array;
  postings: Uint32Array;
}

const WordSplit = /[^\p{L}\p{N}]+/u;

/**
 * Builds an index chapter by chapter, so that the work can be spread over many
 * short slices (or messages to a worker). Chapters must come in canonical
 * order: book table, then chapter.
 */
export class VerseIndexBuilder {
  private readonly wordIds = new Map<string, number>();
  private readonly lists: number[][] = [];
  private readonly location: number[] = [];
  private verseCount = 0;

  /** `book` is the book's position in the book table, `chapter` counts from 1. */
  addChapter(book: number, chapter: number, verses: readonly string[]): void {
    const { wordIds, lists, location } = this;
    for (let v = 0; v < verses.length; v++) {
      const text = verses[v];
      if (!text) continue;
      const verseId = this.verseCount++;
      location.push(book, chapter, v + 1);
      for (const word of foldForSearch(text).split(WordSplit)) {
        if (word === "") continue;
        let id = wordIds.get(word);
        if (id === undefined) {
          id = lists.length;
          wordIds.set(word, id);
          lists.push([]);
        }
        const list = lists[id];
        // A word twice in one verse is listed once.
        if (list[list.length - 1] !== verseId) list.push(verseId);
      }
    }
  }

  finish(): VerseIndex {
    const { wordIds, lists, location, verseCount } = this;
    const wordStarts = new Uint32Array(lists.length);
    const postingStarts = new Uint32Array(lists.length + 1);
    let total = 0;
    for (let w = 0; w < lists.length; w++) total += lists[w].length;
    const postings = new Uint32Array(total);
    const pieces: string[] = [];
    let offset = 0;
    let at = 0;
    let w = 0;
    for (const word of wordIds.keys()) {
      pieces.push(word);
      wordStarts[w] = offset + 1;
      offset += word.length + 1;
      postingStarts[w] = at;
      postings.set(lists[w], at);
      at += lists[w].length;
      w++;
    }
    postingStarts[lists.length] = at;

    const verseBook = new Uint8Array(verseCount);
    const verseChapter = new Uint16Array(verseCount);
    const verseNumber = new Uint16Array(verseCount);
    for (let i = 0; i < verseCount; i++) {
      verseBook[i] = location[3 * i];
      verseChapter[i] = location[3 * i + 1];
      verseNumber[i] = location[3 * i + 2];
    }
    return {
      verseCount,
      verseBook,
      verseChapter,
      verseNumber,
      words: pieces.length > 0 ? "\n" + pieces.join("\n") : "",
      wordStarts,
      postingStarts,
      postings,
    };
  }
}

/** Every chapter of a version as (book position, chapter number, verses), in the order the builder wants. */
export function* versionChapters(books: BibleBooks): Generator<[book: number, chapter: number, verses: string[]]> {
  for (let book = 0; book < BIBLE_BOOKS.length; book++) {
    const chapters = books[BIBLE_BOOKS[book].id];
    if (!chapters) continue;
    for (let c = 0; c < chapters.length; c++) yield [book, c + 1, chapters[c]];
  }
}

export function buildVerseIndex(books: BibleBooks): VerseIndex {
  const builder = new VerseIndexBuilder();
  for (const [book, chapter, verses] of versionChapters(books)) builder.addChapter(book, chapter, verses);
  return builder.finish();
}

/** The word whose characters include `offset` in `words`. */
function wordAt(index: VerseIndex, offset: number): number {
  const starts = index.wordStarts;
  let low = 0;
  let high = starts.length - 1;
  while (low < high) {
    const middle = (low + high + 1) >> 1;
    if (starts[middle] <= offset) low = middle;
    else high = middle - 1;
  }
  return low;
}

/**
 * The verses where every term starts a word ("monde" finds "monde" and
 * "mondes", never "immondes"): first those where each term is a whole word,
 * then the others, each in canonical order, at most `limit`.
 */
export function searchVerseIndex(index: VerseIndex, terms: readonly string[], limit: number): number[] {
  if (terms.length === 0 || limit <= 0 || index.verseCount === 0) return [];
  // matched[v] counts the terms found so far in verse v (a verse that missed a
  // term stays behind and is never counted again); whole[v] those found as whole words.
  const matched = new Uint16Array(index.verseCount);
  const whole = new Uint16Array(index.verseCount);
  const { words, wordStarts, postingStarts, postings } = index;
  for (let t = 0; t < terms.length; t++) {
    // Each word follows a "\n": a hit on "\n" + term is a word that starts with it.
    const needle = `\n${terms[t]}`;
    let found = 0;
    let at = words.indexOf(needle);
    while (at >= 0) {
      const word = wordAt(index, at + 1);
      const end = word + 1 < wordStarts.length ? wordStarts[word + 1] - 1 : words.length;
      const exact = end - wordStarts[word] === terms[t].length;
      for (let p = postingStarts[word]; p < postingStarts[word + 1]; p++) {
        const verse = postings[p];
        if (matched[verse] === t) {
          matched[verse] = t + 1;
          found++;
        }
        // Counted once per term, by the first whole word of the verse that is it.
        if (exact && matched[verse] === t + 1 && whole[verse] === t) whole[verse] = t + 1;
      }
      at = words.indexOf(needle, at + 1);
    }
    if (found === 0) return [];
  }
  const all = terms.length;
  const first: number[] = [];
  const then: number[] = [];
  for (let v = 0; v < index.verseCount && first.length < limit; v++) {
    if (matched[v] !== all) continue;
    if (whole[v] === all) first.push(v);
    else if (then.length < limit) then.push(v);
  }
  return [...first, ...then].slice(0, limit);
}

export function verseLocation(index: VerseIndex, verseId: number): VerseLocation {
  return { book: index.verseBook[verseId], chapter: index.verseChapter[verseId], verse: index.verseNumber[verseId] };
}

/** Search of one version by its query text, split into terms by searchTerms. */
export function searchByIndex(index: VerseIndex, query: string, limit: number): VerseLocation[] {
  return searchVerseIndex(index, searchTerms(query), limit).map((verseId) => verseLocation(index, verseId));
}

/** Bytes held by the index's arrays and its word list (two bytes a character). */
export function verseIndexBytes(index: VerseIndex): number {
  const arrays = [index.verseBook, index.verseChapter, index.verseNumber, index.wordStarts, index.postingStarts, index.postings];
  return arrays.reduce((sum, array) => sum + array.byteLength, 0) + 2 * index.words.length;
}

// ------------------------------------------------ the worker that builds indexes

/** A slice of one version's chapters, in order; `last` closes the version. */
export type VerseIndexRequest =
  | { type: "chapters"; key: number; chapters: [book: number, chapter: number, verses: string[]][]; last: boolean }
  | { type: "cancel"; key: number };

export type VerseIndexReply = { key: number; index: VerseIndex };

/** The arrays an index is made of, to be handed over without a copy. */
export function verseIndexBuffers(index: VerseIndex): ArrayBuffer[] {
  return [index.verseBook, index.verseChapter, index.verseNumber, index.wordStarts, index.postingStarts, index.postings].map((array) => array.buffer as ArrayBuffer);
}

/** What the worker does with one request: the finished index of a version, once its last chapters came. */
export function answerVerseIndex(building: Map<number, VerseIndexBuilder>, request: VerseIndexRequest): VerseIndexReply | null {
  if (request.type === "cancel") {
    building.delete(request.key);
    return null;
  }
  let builder = building.get(request.key);
  if (!builder) building.set(request.key, (builder = new VerseIndexBuilder()));
  for (const [book, chapter, verses] of request.chapters) builder.addChapter(book, chapter, verses);
  if (!request.last) return null;
  building.delete(request.key);
  return { key: request.key, index: builder.finish() };
}
