// The word index must answer exactly as a linear scan of every verse, on a
// real full version and on the demonstration versions.
import { readFileSync } from "node:fs";
import { gunzipSync } from "node:zlib";
import { describe, expect, it } from "vitest";
import { importBibleSync } from "./bibleImport";
import { BIBLE_BOOKS } from "./books";
import { demoBibles } from "./demoBibles";
import { putVerse, type BibleBooks, type BibleVersion } from "../model";
import { foldForSearch, searchTerms, type VerseRecord } from "./scripture";
import { answerVerseIndex, buildVerseIndex, searchByIndex, type VerseIndex, type VerseIndexBuilder, type VerseIndexRequest } from "./verseIndex";
import { VerseSearch } from "./verseSearch";

const fixture = "zefania/SF_2009-01-20_FRE_FREN_FRENCH_LOUIS_SEGOND.xml.gz";
const fixtureText = gunzipSync(readFileSync(new URL(`../../../testdata/bibles/${fixture}`, import.meta.url))).toString("utf8");
const lsg = importBibleSync(fixture.replace(/\.gz$/, ""), fixtureText, { code: "LSG" }).bible;
const lsgIndex = buildVerseIndex(lsg.books);

/**
 * The plain answer the index must give: the verses whose folded words start
 * with every term, those where every term is a whole word first, each part in
 * canonical order, at most `limit`.
 */
function searchVerses(version: BibleVersion, query: string, limit: number): VerseRecord[] {
  const terms = searchTerms(query);
  const first: VerseRecord[] = [];
  const then: VerseRecord[] = [];
  if (terms.length === 0 || limit <= 0) return [];
  for (const book of BIBLE_BOOKS) {
    const chapters = version.books[book.id] ?? [];
    for (let c = 0; c < chapters.length; c++) {
      for (let v = 0; v < chapters[c].length; v++) {
        const text = chapters[c][v];
        const words = text ? foldForSearch(text).split(/[^\p{L}\p{N}]+/u) : [];
        if (!terms.every((term) => words.some((word) => word.startsWith(term)))) continue;
        const record = { bookId: book.id, chapter: c + 1, verse: v + 1, text };
        (terms.every((term) => words.includes(term)) ? first : then).push(record);
      }
    }
  }
  return [...first, ...then].slice(0, limit);
}

const scanned = (version: BibleVersion, query: string, limit: number) =>
  searchVerses(version, query, limit).map(({ bookId, chapter, verse }) => `${bookId} ${chapter}:${verse}`);
const indexed = (index: VerseIndex, query: string, limit: number) =>
  searchByIndex(index, query, limit).map(({ book, chapter, verse }) => `${BIBLE_BOOKS[book].id} ${chapter}:${verse}`);

describe("word index of a full version (LSG 1910)", () => {
  it.each([
    ["one common word, capped", "Dieu", 60],
    ["accents folded", "l'Éternel berger", 60],
    ["the start of words", "ber", 60],
    ["a whole word before the words it starts", "monde", 60],
    ["two words, whole Bible", "paix cœur", 5000],
    ["ligature kept: coeur is not cœur", "coeur", 60],
    ["both apostrophes split", "qu’il s'approche", 60],
    ["digits beside words", "7 fois", 60],
    ["a repeated term", "amour amour", 60],
    ["a short word everywhere", "et", 40000],
    ["no verse has both", "berger zzzq", 60],
    ["only one-letter terms", "a b c", 60],
    ["upper case", "JÉSUS CHRIST", 60],
    ["limit 0", "Dieu", 0],
  ])("%s (%s, %i)", (_, query, limit) => {
    expect(indexed(lsgIndex, query, limit)).toEqual(scanned(lsg, query, limit));
  });

  it("finds Psalm 23:1 for berger and stops at the limit", () => {
    expect(indexed(lsgIndex, "berger", 60)).toContain("Ps 23:1");
    expect(indexed(lsgIndex, "Dieu", 60)).toHaveLength(60);
  });
});

describe("word index answers", () => {
  const [lsgDemo, kjvDemo] = demoBibles;
  const small = (...verses: [string, number, number, string][]): BibleBooks => {
    const books: BibleBooks = {};
    for (const [book, chapter, verse, text] of verses) putVerse(books, book, chapter, verse, text);
    return books;
  };
  const humble = small(["Matt", 11, 29, "Je suis doux et humble de cœur"]);
  it.each<[string, BibleBooks, string, number, string[]]>([
    ["l'Éternel berger in the demonstration LSG", lsgDemo.books, "l'Éternel berger", 200, ["Ps 23:1"]],
    ["nothing for one-letter terms", lsgDemo.books, "a l d", 200, []],
    // Gen 1:3 has "there" but not "the": it comes after the verses with the word.
    ["at most the limit, whole words first", kjvDemo.books, "the", 3, ["Gen 1:1", "Gen 1:2", "Josh 1:9"]],
    ["books in canonical order, not in key order", small(["Rev", 1, 1, "grâce finale"], ["Gen", 1, 1, "grâce première"], ["Ps", 2, 1, "Grace du milieu"]), "GRACE", 200, ["Gen 1:1", "Ps 2:1", "Rev 1:1"]],
    ["a piece inside a word finds nothing", humble, "umbl", 200, []],
    ["the start of a word", humble, "humb", 200, ["Matt 11:29"]],
    ["never inside a word", small(["Rom", 1, 24, "des choses immondes"], ["John", 3, 16, "Dieu a tant aimé le monde"]), "monde", 200, ["John 3:16"]],
    [
      "whole words first, then words it starts, each in canonical order",
      small(["Gen", 1, 1, "les mondes anciens"], ["Ps", 24, 1, "la terre et le monde"], ["John", 3, 16, "le monde"], ["Rev", 1, 1, "mondain"]),
      "monde",
      200,
      ["Ps 24:1", "John 3:16", "Gen 1:1"],
    ],
    ["accents ignored, the ligature kept", humble, "cœur", 200, ["Matt 11:29"]],
    ["no match of the ligature spelt out", humble, "coeur", 200, []],
  ])("%s", (_, books, query, limit, expected) => {
    expect(indexed(buildVerseIndex(books), query, limit)).toEqual(expected);
  });
});

describe("word index of the demonstration versions", () => {
  it.each(["berger", "shepherd", "Éternel", "love world", "lumière", "the"])("%s", (query) => {
    for (const version of demoBibles) expect(indexed(buildVerseIndex(version.books), query, 60)).toEqual(scanned(version, query, 60));
  });
});

describe("VerseSearch without a worker", () => {
  it("tags each version's results, in the given order, each capped", async () => {
    const search = new VerseSearch();
    const [lsgDemo, kjvDemo] = demoBibles;
    expect(await search.search([kjvDemo, lsgDemo], "shepherd berger", 60)).toEqual([]);
    const capped = await search.search([kjvDemo, lsgDemo], "the", 2);
    expect(capped.map((verse) => verse.code)).toEqual(["KJV", "KJV"]);
    const berger = await search.search([kjvDemo, lsgDemo], "berger", 60);
    expect(berger).toEqual(searchVerses(lsgDemo, "berger", 60).map((verse) => ({ ...verse, code: "LSG" })));
  });

  it("a version replaced under the same code is searched in its new text", async () => {
    const search = new VerseSearch();
    const [lsgDemo] = demoBibles;
    expect(await search.search([lsgDemo], "berger", 60)).not.toEqual([]);
    const replaced: BibleVersion = { ...lsgDemo, books: { Ps: [[], [], ["Un pâtre veille."]] } };
    expect(await search.search([replaced], "berger", 60)).toEqual([]);
    expect((await search.search([replaced], "patre", 60)).map((verse) => `${verse.bookId} ${verse.chapter}:${verse.verse}`)).toEqual(["Ps 3:1"]);
  });
});

/** Runs the worker's code in this thread, each message copied as postMessage copies it. */
class InThreadWorker {
  onmessage: ((event: { data: unknown }) => void) | null = null;
  onerror: ((event: { preventDefault(): void }) => void) | null = null;
  requests: VerseIndexRequest["type"][] = [];
  private readonly building = new Map<number, VerseIndexBuilder>();
  postMessage(request: VerseIndexRequest) {
    this.requests.push(request.type);
    const copy = structuredClone(request);
    setTimeout(() => {
      const reply = answerVerseIndex(this.building, copy);
      if (reply) this.onmessage?.({ data: reply });
    }, 0);
  }
  terminate() {}
}

describe("VerseSearch: the same results whichever way the indexes are built", () => {
  const queries = ["Dieu", "l'Éternel berger", "paix cœur", "qu’il", "berger zzzq"];
  const located = (verses: { bookId: string; chapter: number; verse: number; code: string }[]) => verses.map((v) => `${v.code} ${v.bookId} ${v.chapter}:${v.verse}`);

  it("in a worker, on this thread in slices, and by the linear scan", async () => {
    const worker = new InThreadWorker();
    const paths = {
      worker: new VerseSearch({ createWorker: () => worker as unknown as Worker }),
      slices: new VerseSearch(),
    };
    const versions = [lsg, demoBibles[1]];
    for (const query of queries) {
      const scan = versions.flatMap((version) => searchVerses(version, query, 60).map((verse) => ({ ...verse, code: version.code })));
      for (const search of Object.values(paths)) expect(await search.search(versions, query, 60)).toEqual(scan);
    }
    // The full version went over in several copies of a few chapters each.
    expect(worker.requests.filter((type) => type === "chapters").length).toBeGreaterThan(5);
    expect(located(paths.worker.searchNow(versions, "berger", 60)!)).toContain("LSG Ps 23:1");
  });

  it("answers nothing until the index is ready, then tells its subscribers", async () => {
    const search = new VerseSearch({ createWorker: () => new InThreadWorker() as unknown as Worker });
    const [lsgDemo] = demoBibles;
    expect(search.searchNow([lsgDemo], "berger", 60)).toBeUndefined();
    const before = search.indexedRevision();
    await new Promise<void>((resolve) => search.subscribe(resolve));
    expect(search.indexedRevision()).toBeGreaterThan(before);
    expect(search.searchNow([lsgDemo], "berger", 60)).toEqual(searchVerses(lsgDemo, "berger", 60).map((verse) => ({ ...verse, code: "LSG" })));
  });

  it("builds on this thread when the worker fails to start", async () => {
    const worker = new InThreadWorker();
    worker.postMessage = () => setTimeout(() => worker.onerror?.({ preventDefault() {} }), 0);
    const search = new VerseSearch({ createWorker: () => worker as unknown as Worker });
    expect(located(await search.search(demoBibles, "shepherd", 60))).toEqual(located(await new VerseSearch().search(demoBibles, "shepherd", 60)));
    expect(await search.search(demoBibles, "shepherd", 60)).not.toEqual([]);
  });

  it("a version dropped and given again is indexed again", async () => {
    const search = new VerseSearch({ createWorker: () => new InThreadWorker() as unknown as Worker });
    const [lsgDemo, kjvDemo] = demoBibles;
    await search.search([lsgDemo], "berger", 60);
    await search.search([kjvDemo], "shepherd", 60);
    expect(located(await search.search([lsgDemo], "berger", 60))).toEqual(located(searchVerses(lsgDemo, "berger", 60).map((verse) => ({ ...verse, code: "LSG" }))));
  });
});
