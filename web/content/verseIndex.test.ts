// The word index must answer exactly as the linear scan of searchVerses, on a
// real full version and on the demonstration versions.
import { readFileSync } from "node:fs";
import { gunzipSync } from "node:zlib";
import { describe, expect, it } from "vitest";
import { importBibleSync } from "./bibleImport";
import { BIBLE_BOOKS } from "./books";
import { demoBibles } from "./demoBibles";
import type { BibleVersion } from "./model";
import { searchVerses } from "./scripture";
import { buildVerseIndex, searchByIndex, type VerseIndex } from "./verseIndex";
import { VerseSearch } from "./verseSearch";

const fixture = "zefania/SF_2009-01-20_FRE_FREN_FRENCH_LOUIS_SEGOND.xml.gz";
const fixtureText = gunzipSync(readFileSync(new URL(`../../testdata/bibles/${fixture}`, import.meta.url))).toString("utf8");
const lsg = importBibleSync(fixture.replace(/\.gz$/, ""), fixtureText, { code: "LSG" }).bible;
const lsgIndex = buildVerseIndex(lsg.books);

const scanned = (version: BibleVersion, query: string, limit: number) =>
  searchVerses(version, query, limit).map(({ bookId, chapter, verse }) => `${bookId} ${chapter}:${verse}`);
const indexed = (index: VerseIndex, query: string, limit: number) =>
  searchByIndex(index, query, limit).map(({ book, chapter, verse }) => `${BIBLE_BOOKS[book].id} ${chapter}:${verse}`);

describe("word index of a full version (LSG 1910)", () => {
  it.each([
    ["one common word, capped", "Dieu", 60],
    ["accents folded", "l'Éternel berger", 60],
    ["a piece inside words", "ber", 60],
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
