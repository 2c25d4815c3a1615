import { describe, expect, it, vi } from "vitest";
import { BibleBookIds, countVerses, newId, putVerse, slideLabel, type BibleBooks } from "./model";

describe("putVerse", () => {
  it.each([
    ["chapter 201", "John", 201, 1],
    ["verse 0", "John", 3, 0],
    ["fractional chapter", "John", 2.5, 1],
    ["NaN verse", "John", 3, Number.NaN],
    ["a numeric text", "John", "3" as unknown as number, 1],
    ["unknown book", "Jean", 3, 16],
    ["inherited property name", "constructor", 1, 1],
  ])("ignores %s", (_name, book, chapter, verse) => {
    const books: BibleBooks = {};
    putVerse(books, book, chapter, verse, "texte");
    expect(books).toEqual({});
  });

  it("grows the lists densely", () => {
    const books: BibleBooks = {};
    putVerse(books, "Ps", 23, 1, "L'Éternel est mon berger");
    expect(books.Ps).toHaveLength(23);
    expect(books.Ps.slice(0, 22).every((c) => c.length === 0)).toBe(true);
    expect(books.Ps[22]).toEqual(["L'Éternel est mon berger"]);
    putVerse(books, "Josh", 1, 9, "Fortifie-toi");
    expect(books.Josh[0]).toEqual(["", "", "", "", "", "", "", "", "Fortifie-toi"]);
    putVerse(books, "Rev", 200, 200, "fin");
    expect(books.Rev[199][199]).toBe("fin");
  });

  it("normalises white space and joins a verse given twice", () => {
    const books: BibleBooks = {};
    putVerse(books, "John", 3, 16, "  Car Dieu\n\ta tant\u00a0 aimé  ");
    expect(books.John[2][15]).toBe("Car Dieu a tant aimé");
    putVerse(books, "John", 3, 16, "\n le monde ");
    expect(books.John[2][15]).toBe("Car Dieu a tant aimé le monde");
  });

  it("an empty second piece adds no trailing space", () => {
    const books: BibleBooks = {};
    putVerse(books, "Gen", 1, 1, "Au commencement");
    putVerse(books, "Gen", 1, 1, "   ");
    expect(books.Gen[0][0]).toBe("Au commencement");
  });
});

describe("countVerses", () => {
  it("counts non-empty texts only", () => {
    const books: BibleBooks = {};
    putVerse(books, "Ps", 23, 1, "a");
    putVerse(books, "Ps", 23, 4, "b");
    putVerse(books, "John", 1, 1, "c");
    expect(countVerses({ books })).toBe(3);
    expect(countVerses({ books: {} })).toBe(0);
  });
});

it("the book id list has the 66 canonical books, once each", () => {
  expect(BibleBookIds).toHaveLength(66);
  expect(new Set(BibleBookIds).size).toBe(66);
  expect([BibleBookIds[0], BibleBookIds[18], BibleBookIds[45], BibleBookIds[65]]).toEqual(["Gen", "Ps", "1Cor", "Rev"]);
});

describe("newId", () => {
  it("is a lower-case v4 UUID when the engine has randomUUID", () => {
    expect(newId()).toMatch(/^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
    expect(newId()).not.toBe(newId());
  });

  it("falls back to random base-36 digits followed by the time", () => {
    vi.stubGlobal("crypto", {});
    vi.spyOn(Math, "random").mockReturnValue(0.5);
    vi.spyOn(Date, "now").mockReturnValue(1_700_000_000_000);
    try {
      expect(newId()).toBe("i" + (1_700_000_000_000).toString(36));
    } finally {
      vi.restoreAllMocks();
      vi.unstubAllGlobals();
    }
  });
});

describe("slideLabel", () => {
  it("prefers the slide's own label over the section name", () => {
    expect(slideLabel({ label: "Couplet 2", section: "verse" })).toBe("Couplet 2");
    expect(slideLabel({ label: "", section: "verse" })).toBe("Couplet");
    expect(slideLabel({ label: "", section: "outro" })).toBe("Final");
  });
});
