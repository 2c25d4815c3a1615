import { describe, expect, it } from "vitest";
import { BIBLE_BOOKS, bookName, findBook, normaliseBookName } from "./books";
import { demoBibles } from "./demoBibles";
import { BibleBookIds, countVerses, putVerse, type BibleVersion } from "../model";
import {
  buildScriptureSlides,
  missingVerses,
  formatReference,
  getVerses,
  groupVerses,
  joinVerses,
  lookupScripture,
  parseReference,
  shortReference,
  topicLists,
  type ScriptureRef,
} from "./scripture";

const [LSG, KJV] = demoBibles;
const ref = (text: string, codes: string[] = []) => parseReference(text, codes);
const brief = (r: ScriptureRef | undefined) =>
  r && { book: r.book.id, chapter: r.chapter, verseStart: r.verseStart, verseEnd: r.verseEnd, chapterEnd: r.chapterEnd, version: r.version };

describe("book table", () => {
  it("has the 66 books in the order of the model's ids", () => {
    expect(BIBLE_BOOKS.map((book) => book.id)).toEqual([...BibleBookIds]);
    expect(BIBLE_BOOKS.map((book) => book.order)).toEqual(BIBLE_BOOKS.map((_, i) => i + 1));
    expect(new Set(BIBLE_BOOKS.map((book) => book.usfm)).size).toBe(66);
  });

  it("never lets a name of one book lead to another", () => {
    for (const book of BIBLE_BOOKS) {
      for (const name of [book.fr, book.en, book.id]) expect(findBook(name)?.id, name).toBe(book.id);
    }
  });

  it.each([
    ["1 Co", "1 co"],
    ["I Co", "1 co"],
    ["1er Co", "1 co"],
    ["1. Co", "1 co"],
    ["premiere co", "1 co"],
    ["2eme Jean", "2 jean"],
    ["II Jean", "2 jean"],
    ["iiijean", "3 jean"],
    ["Ésaïe", "esaie"],
    ["isaie", "isaie"],
  ])("normalises %s to %s", (input, expected) => {
    expect(normaliseBookName(input)).toBe(expected);
  });

  it.each([
    ["Deutéro", "Deut"],
    ["Apoc", "Rev"],
    ["1Corinthiens", "1Cor"],
    ["song of solomon", "Song"],
    ["Ps", "Ps"],
    ["Sam", undefined],
    ["Rois", undefined],
    ["Tobie", undefined],
  ])("findBook(%s) is %s", (input, id) => {
    expect(findBook(input)?.id).toBe(id);
  });

  it("names books in the language of the version", () => {
    expect([bookName("John", "fr"), bookName("John", "fr-CA"), bookName("John", "en"), bookName("Tob", "fr")]).toEqual([
      "Jean",
      "Jean",
      "John",
      "Tob",
    ]);
  });
});

describe("parseReference", () => {
  const john316to18 = { book: "John", chapter: 3, verseStart: 16, verseEnd: 18 };

  it.each(["Jn 3:16-18", "Jean 3 16-18", "jn 3.16-18", "Jn 3 v 16-18", "John 3:16–18", "Jn 3,16 - 18"])("%s is John 3:16-18", (text) => {
    expect(brief(ref(text))).toMatchObject(john316to18);
  });

  it.each([
    ["Psaumes 23", { book: "Ps", chapter: 23, verseStart: undefined }],
    ["Psaumes", { book: "Ps", chapter: 1, verseStart: undefined }],
    ["Jn 3:18-16", { book: "John", verseStart: 18, verseEnd: 18 }],
    ["Jn 3:16-4:2", { chapter: 3, verseStart: 16, chapterEnd: 4, verseEnd: 2 }],
    ["Jn 3:16,18", { chapter: 3, verseStart: 16, chapterEnd: undefined, verseEnd: 18 }],
    ["Jn 3 16.18", { chapter: 3, verseStart: 16, chapterEnd: undefined, verseEnd: 18 }],
    ["2eme Jean 1", { book: "2John", chapter: 1 }],
    ["II Jean 1", { book: "2John" }],
    ["2e jean 1", { book: "2John" }],
    ["deuxieme jean 1", { book: "2John" }],
    ["1 Co 13:4-7", { book: "1Cor", chapter: 13, verseStart: 4, verseEnd: 7 }],
    ["II Rois 5:1", { book: "2Kgs", chapter: 5, verseStart: 1 }],
    ["  Jn   3:16  ", { book: "John", verseStart: 16, verseEnd: 16 }],
  ])("%s", (text, expected) => {
    expect(brief(ref(text))).toMatchObject(expected);
  });

  it.each(["Jn 3v16", "Jn 0", "", "   ", "Tobie 1", "3:16"])("%j is not recognised", (text) => {
    expect(ref(text)).toBeUndefined();
  });

  it("reads a version code typed after the reference", () => {
    expect(ref("Jn 3:16 kjv", ["LSG", "KJV"])?.version).toBe("KJV");
    expect(ref("Jn 3:16 XYZ", ["LSG", "KJV"])).toBeUndefined();
    expect(ref("Psaumes KJV", ["KJV"])).toMatchObject({ chapter: 1, version: "KJV" });
    // Without a space there is no suffix; "kjv" alone is no book either.
    expect(ref("KJV", ["KJV"])).toBeUndefined();
  });

  it("parses every topic reference", () => {
    for (const { refs } of topicLists) for (const text of refs) expect(ref(text), text).toBeDefined();
    expect(topicLists.map((topic) => topic.topic)).toEqual([
      "Amour", "Foi", "Paix", "Espérance", "Force", "Pardon", "Joie", "Salut", "Louange", "Berger",
    ]);
  });
});

describe("formatReference and shortReference", () => {
  it.each([
    ["Jn 3:16-4:2", "fr", "Jean 3:16-4:2"],
    ["Jn 3:16-3:18", "fr", "Jean 3:16-18"],
    ["Jn 3:16", "en", "John 3:16"],
    ["Ps 23", "fr", "Psaumes 23"],
    ["1 Co 13:4-7", "en", "1 Corinthians 13:4-7"],
  ])("%s in %s is %s", (text, lang, expected) => {
    expect(formatReference(ref(text)!, lang)).toBe(expected);
  });

  it("adds the last verse only when it differs", () => {
    expect(shortReference("John", 3, 16, "en", 18)).toBe("John 3:16-18");
    expect(shortReference("John", 3, 16, "fr", 16)).toBe("Jean 3:16");
    expect(shortReference("John", 3, 16, "fr")).toBe("Jean 3:16");
  });
});

function versionWith(verses: [string, number, number, string][]): BibleVersion {
  const books = {};
  for (const [book, chapter, verse, text] of verses) putVerse(books, book, chapter, verse, text);
  return { code: "T", name: "Test", lang: "fr", source: "Import JSON", books };
}

describe("getVerses", () => {
  const version = versionWith([
    ["John", 3, 16, "a"],
    ["John", 3, 17, "b"],
    ["John", 3, 18, "c"],
    ["John", 4, 1, "d"],
    ["John", 4, 3, "f"],
  ]);
  const verses = (text: string) => getVerses(version, ref(text)!).map((v) => `${v.chapter}:${v.verse}`);

  it.each([
    ["Jn 3", ["3:16", "3:17", "3:18"]],
    ["Jn 3:17-99", ["3:17", "3:18"]],
    ["Jn 3:18-4:3", ["3:18", "4:1", "4:3"]],
    ["Jn 4:2-3:1", []],
    ["Jn 3:0-17", ["3:16", "3:17"]],
    ["Jn 9", []],
    ["Gn 1", []],
  ])("%s gives %j", (text, expected) => {
    expect(verses(text)).toEqual(expected);
  });
});

describe("grouping and slides", () => {
  const psalm23 = getVerses(LSG, ref("Ps 23")!);
  const slideLabels = (budget?: number) => buildScriptureSlides(LSG, ref("Ps 23")!, { groupChars: budget }).map((s) => s.label);

  it.each([
    [undefined, ["Psaumes 23:1-2", "Psaumes 23:3", "Psaumes 23:4", "Psaumes 23:5", "Psaumes 23:6"]],
    [260, ["Psaumes 23:1-3", "Psaumes 23:4-5", "Psaumes 23:6"]],
    [0, ["Psaumes 23:1", "Psaumes 23:2", "Psaumes 23:3", "Psaumes 23:4", "Psaumes 23:5", "Psaumes 23:6"]],
    // Verses 1 and 2 fill the budget exactly.
    [psalm23[0].text.length + psalm23[1].text.length, ["Psaumes 23:1-2", "Psaumes 23:3", "Psaumes 23:4", "Psaumes 23:5", "Psaumes 23:6"]],
  ])("groups Psalm 23 with budget %s", (budget, expected) => {
    expect(slideLabels(budget)).toEqual(expected);
  });

  it("never groups across a gap or a chapter, and keeps an over-long verse alone", () => {
    const verses = [
      { bookId: "John", chapter: 3, verse: 1, text: "aa" },
      { bookId: "John", chapter: 3, verse: 3, text: "bb" },
      { bookId: "John", chapter: 4, verse: 1, text: "cc" },
      { bookId: "John", chapter: 4, verse: 2, text: "x".repeat(50) },
      { bookId: "John", chapter: 4, verse: 3, text: "dd" },
    ];
    expect(groupVerses(verses, 10).map((group) => group.map((v) => v.verse))).toEqual([[1], [3], [1], [2], [3]]);
  });

  it("numbers the verses of a group in superscript", () => {
    expect(joinVerses(psalm23.slice(0, 2))).toMatch(/^¹ Cantique de David\. .* ² Il me fait reposer/);
    expect(joinVerses([{ ...psalm23[0], verse: 10 }, { ...psalm23[1], verse: 11 }])).toMatch(/^¹⁰ .* ¹¹ /);
    expect(joinVerses(psalm23.slice(0, 1))).toBe(psalm23[0].text);
  });

  it("removes the space after a leading digit in labels", () => {
    const slides = buildScriptureSlides(LSG, ref("1 Co 13:4-5")!, { groupChars: 400 });
    expect(slides[0].label).toBe("1Corinthiens 13:4-5");
    expect(slides[0].text).toMatchObject({ reference: "1 Corinthiens 13:4-5", version: "LSG" });
  });

  it("adds the second version to each slide", () => {
    const slides = buildScriptureSlides(LSG, ref("Jn 3:16-18")!, { secondary: KJV, layout: "stacked" });
    expect(slides.map((s) => [s.label, s.secondary?.reference, s.secondary?.version, s.dualLayout])).toEqual([
      ["Jean 3:16", "John 3:16", "KJV", "stacked"],
      ["Jean 3:17", "John 3:17", "KJV", "stacked"],
      ["Jean 3:18", "John 3:18", "KJV", "stacked"],
    ]);
    const partial = versionWith([["Ps", 23, 2, "only two"]]);
    const grouped = buildScriptureSlides(LSG, ref("Ps 23:1-3")!, { secondary: partial, groupChars: 300 });
    expect(grouped[0].secondary).toEqual({ lines: ["only two"], reference: "Psaumes 23:1-3", version: "T" });
    expect(grouped[0].dualLayout).toBe("split");
    const none = buildScriptureSlides(LSG, ref("Jn 3:16")!, { secondary: partial });
    expect(none[0].secondary).toBeUndefined();
    expect(none[0].dualLayout).toBeUndefined();
  });
});

describe("a passage the main version only partly has", () => {
  const full = versionWith([
    ["Rom", 8, 28, "all things work together"],
    ["Rom", 8, 29, "predestinate"],
    ["Rom", 8, 30, "called"],
    ["Rom", 8, 31, "who against us"],
  ]);
  const excerpt = { ...versionWith([["Rom", 8, 28, "toutes choses concourent"]]), code: "LSG", source: "Démo (extraits)" };
  it.each([
    ["Rm 8:28-30", "Romains 8:29-30 ne sont pas dans LSG (extraits de démonstration)"],
    ["Rm 8:28-31", "Romains 8:29-31 ne sont pas dans LSG (extraits de démonstration)"],
    ["Rm 8:27-29", "Romains 8:27, 8:29 ne sont pas dans LSG (extraits de démonstration)"],
    ["Rm 8:28", undefined],
    // A whole chapter asks for no verse in particular.
    ["Rm 8", undefined],
  ])("%s: %s", (text, missing) => {
    expect(missingVerses(excerpt, ref(text)!)).toBe(missing);
  });

  it("lets the second version show every verse it has of the passage", () => {
    const [slide, ...more] = buildScriptureSlides(excerpt, ref("Rm 8:28-30")!, { secondary: full });
    expect(more).toHaveLength(0);
    expect(slide.text.lines).toEqual(["toutes choses concourent"]);
    expect(slide.secondary).toMatchObject({ reference: "Romains 8:28-30", lines: [expect.stringMatching(/work together.*predestinate.*called/)] });
  });

  it("says so in the lookup, beside the slides it could make", () => {
    const lookup = lookupScripture("Rm 8:28-30", [excerpt, full], "LSG", { secondaryCode: full.code });
    expect(lookup.missing).toBe("Romains 8:29-30 ne sont pas dans LSG (extraits de démonstration)");
    expect(lookup.slides).toHaveLength(1);
  });
});

describe("lookupScripture", () => {
  it("builds a titled two-version lookup", () => {
    const lookup = lookupScripture("Jn 3:16-18", demoBibles, "LSG", { secondaryCode: "KJV" });
    expect(lookup.title).toBe("Jean 3:16-18 · LSG + KJV");
    expect(lookup.slides).toHaveLength(3);
    expect(lookup.slides?.every((slide) => slide.secondary?.version === "KJV" && slide.dualLayout === "split")).toBe(true);
  });

  it("stays single when the second version is the main one, and follows a typed version", () => {
    const same = lookupScripture("Jn 3:16", demoBibles, "LSG", { secondaryCode: "LSG" });
    expect(same.title).toBe("Jean 3:16 · LSG");
    expect(same.slides?.[0].secondary).toBeUndefined();
    const typed = lookupScripture("Jn 3:16 kjv", demoBibles, "LSG");
    expect(typed.title).toBe("John 3:16 · KJV");
    expect(lookupScripture("Jn 3:16", demoBibles, "NONE").title).toBe("Jean 3:16 · LSG");
  });

  it.each([
    ["Ps 22", demoBibles, "Psaumes 22 n'est pas dans LSG (extraits de démonstration : importez la version complète)."],
    ["Tobie 1", demoBibles, "Référence non reconnue : « Tobie 1 »"],
    ["Jn 3:16", [], "Aucune Bible installée."],
    ["Ps 22", [versionWith([["Ps", 23, 1, "x"]])], "Psaumes 22 n'est pas dans T."],
  ])("%s gives an error", (text, versions, error) => {
    expect(lookupScripture(text, versions, "LSG")).toEqual({ error });
  });
});

describe("demonstration versions", () => {
  it("hold 30 verses each with the known texts", () => {
    expect(demoBibles.map((v) => [v.code, v.lang, v.source, v.license, countVerses(v)])).toEqual([
      ["LSG", "fr", "Démo (extraits)", "Domaine public", 30],
      ["KJV", "en", "Démo (extraits)", "Domaine public", 30],
    ]);
    expect(LSG.books.Gen[0][0]).toBe("Au commencement, Dieu créa les cieux et la terre.");
    expect(LSG.books.Ps[22][0]).toBe("Cantique de David. L'Éternel est mon berger: je ne manquerai de rien.");
    expect(KJV.books.Ps[22][0]).toBe("The LORD is my shepherd; I shall not want.");
    expect(KJV.books.Gen[0][0]).toBe("In the beginning God created the heaven and the earth.");
    expect(LSG.books.Josh[0].slice(0, 8)).toEqual(Array(8).fill(""));
  });
});
