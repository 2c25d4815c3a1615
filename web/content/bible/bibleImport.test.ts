import { describe, expect, it } from "vitest";
import { readBibleAs, type BibleFileFormat } from "./bibleFormats";
import { importBible, importBibleSync } from "./bibleImport";
import { BIBLE_BOOKS } from "./books";
import { decodeEntities, tokenizeXml, type XmlTag } from "./formats/xml";
import { stripUsfmMarkers } from "./formats/usfm";
import { BibleImportError, codeFromFileName, type BibleImportValues } from "./importedBible";
import { countVerses } from "../model";

const read = (format: BibleFileFormat, text: string, values?: BibleImportValues) => readBibleAs(format, text, values).bible;
const json = (value: unknown) => readBibleAs("json", JSON.stringify(value));

const zefania = (body: string) =>
  `<?xml version="1.0"?><XMLBIBLE biblename="Test"><BIBLEBOOK bnumber="43"><CHAPTER cnumber="3">${body}</CHAPTER></BIBLEBOOK></XMLBIBLE>`;

describe("format choice", () => {
  it.each([
    ["lsg.usfm", `[${" ".repeat(4000)}\n\\id JHN\n\\c 1\n\\v 1 x`, "usfm"],
    ["notes.txt", "\uFEFF\\rem x\n  \\id GEN Genesis\n\\c 1\n\\v 1 Au commencement", "usfm"],
    ["b.xml", `<XMLBIBLE><bible>${zefania('<VERS vnumber="16">Car</VERS>').slice(21)}`, "zefania"],
    ["b.xml", '<osis><osisText><verse osisID="John.3.16">Car</verse></osisText></osis>', "osis"],
    ["b.xml", '<bible><book number="43"><chapter number="3"><verse number="16">Car</verse></chapter></book></bible>', "xml"],
    ["b.json", '\uFEFF  {"code":"","books":{"Jean":[["Car"]]}}', "moltrey-json"],
    ["b.json", '[{"book":43,"chapter":3,"verse":16,"text":"Car"}]', "json"],
  ])("%s with %.40j is read as %s", (fileName, text, format) => {
    expect(importBibleSync(fileName, text, {}).format).toBe(format);
  });

  it("refuses unknown files and files without verses", () => {
    expect(() => importBibleSync("a.txt", "Bonjour")).toThrow(new BibleImportError("Format non reconnu (JSON, XML Zefania/OSIS, USFM attendus)."));
    expect(() => importBibleSync("a.xml", zefania('<VERS vnumber="1"/>'))).toThrow("Aucun verset trouvé dans ce fichier.");
    expect(() => importBibleSync("a.json", '{"titre":"x"}')).toThrow("Structure JSON non reconnue.");
    expect(() => importBibleSync("a.json", "{oops")).toThrow(SyntaxError);
  });

  // One verse past the bound refuses the file, naming the verse; at the bound it is taken.
  describe("verse length", () => {
    const long = (length: number) => "a".repeat(length);
    it.each([
      ["a Zefania verse", "b.xml", zefania(`<VERS vnumber="16">${long(8001)}</VERS>`), "Jean 3:16", "8\u00a0001"],
      ["a JSON verse of 60 MB", "b.json", JSON.stringify([{ book: 1, chapter: 1, verse: 1, text: long(60_000_000) }]), "Genèse 1:1", "60\u00a0000\u00a0000"],
      ["pieces that are too long once joined", "b.usfm", `\\id PSA\n\\c 119\n\\v 176 ${long(5000)}\n\\v 176 ${long(5000)}`, "Psaumes 119:176", "10\u00a0001"],
    ])("refuses %s", (_, fileName, text, place, length) => {
      expect(() => importBibleSync(fileName, text)).toThrow(
        new BibleImportError(`Verset trop long (${place}) : ${length} caractères, au plus 8\u00a0000. Corrigez ce verset dans le fichier.`),
      );
    });

    it("takes a verse of the bound", () => {
      const bible = importBibleSync("b.xml", zefania(`<VERS vnumber="16">${long(8000)}</VERS><VERS vnumber="17">Car</VERS>`)).bible;
      expect(bible.books.John[2][15]).toHaveLength(8000);
      expect(countVerses(bible)).toBe(2);
    });
  });

  it.each([
    ["Ma Bible (2024).json", "MABIBLE2"],
    ["segond_1910.json", "SEGOND19"],
    ["---.json", "BIBLE"],
    ["archive.tar.json", "ARCHIVET"],
  ])("completes a missing code from %s", (fileName, code) => {
    expect(codeFromFileName(fileName)).toBe(code);
  });

  it("prefers the caller's values and falls back in order", () => {
    const own = '{"code":"lsg","name":"Louis Segond","lang":"fr","license":"Domaine public","books":{"Jn":[["Car"]]}}';
    expect(importBibleSync("x.json", own, { lang: "en" }).bible).toMatchObject({
      code: "LSG",
      name: "Louis Segond",
      lang: "en",
      license: "Domaine public",
      source: "Import JSON",
    });
    const bare = importBibleSync("ma bible.json", '{"code":"","books":{"Jn":[["Car"]]}}', { code: "abcdefghijklmnop" }).bible;
    expect([bare.code, bare.name, bare.lang, "license" in bare]).toEqual(["ABCDEFGHIJKL", "abcdefghijklmnop", "fr", false]);
    const nameless = importBibleSync("ma bible.json", '{"code":"","books":{"Jn":[["Car"]]}}').bible;
    expect([nameless.code, nameless.name]).toEqual(["MABIBLE", "Bible importée"]);
  });

  it("imports in the background with the same results and errors", async () => {
    const result = await importBible("b.json", '[{"book":43,"chapter":3,"verse":16,"text":"Car"}]');
    expect(result.bible.books.John[2][15]).toBe("Car");
    await expect(importBible("a.txt", "Bonjour")).rejects.toBeInstanceOf(BibleImportError);
  });
});

describe("JSON layouts", () => {
  it("reads our own layout with any book name", () => {
    const { bible } = json({ code: "X", books: { Jean: [["a"], ["b", "", 3, "c"], ["d"]], Tobie: [["t"]], Ps: "no" } });
    expect(bible.books).toEqual({ John: [["a"], ["b", "", "", "c"], ["d"]] });
  });

  it("resolves record books by number only when they are JSON numbers", () => {
    const { bible } = json({
      translation: "Essai",
      abbreviation: "ess",
      verses: [
        { book: 43, chapter: 3, verse: 16, text: "par nombre" },
        { book: "43", chapter: 3, verse: 17, text: "perdu" },
        { b: "Genèse", c: "1", v: "2", t: "par nom" },
        { book_name: "Jn", chapter: 3, verse: 18 },
        { book: 67, chapter: 1, verse: 1, text: "perdu" },
      ],
    });
    expect(bible.books).toEqual({ John: [[], [], Array(15).fill("").concat("par nombre")], Gen: [["", "par nom"]] });
    expect([bible.name, bible.code]).toEqual(["Essai", "ESS"]);
  });

  it("maps 66 unnamed books by position, but not 65", () => {
    const books = (count: number) => Array.from({ length: count }, () => ({ chapters: [["v"]] }));
    expect(Object.keys(json(books(66)).bible.books)).toEqual(BIBLE_BOOKS.map((b) => b.id));
    expect(countVerses(json(books(65)).bible)).toBe(0);
  });

  it("reads 66 books by position when their labels land twice on one book", () => {
    const list = BIBLE_BOOKS.map((book) => ({ abbrev: book.usfm.toLowerCase(), chapters: [[book.id]] }));
    list[6].abbrev = "jud"; // Judges in Portuguese, Jude in our table
    const { bible } = json(list);
    expect(bible.books.Judg).toEqual([["Judg"]]);
    expect(bible.books.Jude).toEqual([["Jude"]]);
  });

  it("reads chapters given as objects", () => {
    const { bible } = json({
      books: [{ name: "Ruth", chapters: [{ chapter: 2, verses: ["a", { verse: 5, text: "e" }, { text: "" }, 7] }, "skip"] }],
    });
    expect(bible.books.Ruth).toEqual([[], ["a", "", "", "", "e"]]);
  });
});

describe("tokenizeXml and decodeEntities", () => {
  it("reports tags and decoded text in order and skips what is no tag", () => {
    const events: (XmlTag | string)[] = [];
    tokenizeXml(
      `<?xml version="1.0"?><!DOCTYPE x><!-- c --><osis:Verse OsisID='a&amp;b' n="1"/>x &lt; y<![CDATA[<&amp;>]]><p a=b>z</p >`,
      (tag) => events.push(tag),
      (text) => events.push(text),
    );
    expect(events).toEqual([
      { name: "verse", attrs: { osisid: "a&b", n: "1" }, close: false, selfClose: true },
      "x < y",
      "<&amp;>",
      "p a=b>z",
      { name: "p", attrs: {}, close: true, selfClose: false },
    ]);
  });

  it("decodes numeric and the five named references only", () => {
    expect(decodeEntities("&#233;&#xE9;&#X1F600;&AMP;&quot;&apos;&nbsp;&#xFFFFFFF;")).toBe("éé😀&\"'&nbsp;&#xFFFFFFF;");
  });
});

describe("XML readers", () => {
  it("Zefania drops notes and stores nothing for an empty verse", () => {
    const bible = read(
      "zefania",
      zefania('<VERS vnumber="16">Car <NOTE>note</NOTE>Dieu<BR/>a <STYLE css="x">tant</STYLE> aimé</VERS><VERS vnumber="17"/><CAPTION>Titre</CAPTION>'),
    );
    expect(bible.books.John[2]).toEqual([...Array(15).fill(""), "Car Dieu a tant aimé"]);
    expect(bible.name).toBe("Test");
    expect(read("zefania", zefania(""), { name: "Mien" }).name).toBe("Mien");
  });

  it("Zefania keeps the text after a self-closing note and every later verse", () => {
    // A depth that counted the empty note would drop all that follows it.
    const bible = read("zefania", zefania('<VERS vnumber="1">Car<NOTE/> Dieu</VERS><VERS vnumber="2">a tant</VERS>'));
    expect(bible.books.John[2]).toEqual(["Car Dieu", "a tant"]);
  });

  it("Zefania finds a book by name when the number is missing", () => {
    const text = '<XMLBIBLE><BIBLEBOOK bname="Psaumes"><CHAPTER cnumber="23"><VERS vnumber="1">x</VERS></CHAPTER></BIBLEBOOK></XMLBIBLE>';
    expect(read("zefania", text).books.Ps?.[22]).toEqual(["x"]);
  });

  it("OSIS reads containers and milestones, skipping titles and notes", () => {
    const milestones = `<osis><header><work osisWork="A"/><work osisWork="oeb"/></header>
      <title>Livre</title><div><title type="psalm" canonical="true">Psaume de David.</title>
      <p><verse sID="Ps.23.1" osisID="Ps.23.1"/>L'Éternel <note>n</note>est<l/> mon berger</p>
      <title>Section</title><p>suite.<verse eID="Ps.23.1"/></p>
      <verse osisID="Ps.23.2 Ps.23.3">Deux <rdg>variante</rdg>versets</verse>
      <verse osisID="Tob.1.1">perdu</verse><verse osisID="Ps.0.1">perdu</verse></div></osis>`;
    const bible = read("osis", milestones);
    expect(bible.books.Ps[22]).toEqual(["L'Éternel est mon berger suite.", "Deux versets"]);
    expect(bible.code).toBe("OEB");
    expect(Object.keys(bible.books)).toEqual(["Ps"]);
  });

  it("OSIS keeps a canonical title inside a verse and gives a code", () => {
    const bible = read("osis", '<osis><verse osisID="Ps.3.1"><title canonical="true">Psaume.</title> Éternel</verse></osis>');
    expect(bible.books.Ps[2]).toEqual(["Psaume. Éternel"]);
    expect(bible.code).toBe("OSIS");
    expect(read("osis", '<osis><work osisWork="oeb/usfm/00-Front Page.usfm"/></osis>').code).toBe("OSIS");
    expect(read("osis", '<osis><work osisWork="kjv"/></osis>', { code: "MINE" }).code).toBe("MINE");
  });

  it("generic XML reads books by number or name", () => {
    const bible = read(
      "xml",
      '<bible translation="Essai"><book number="40"><chapter number="1"><verse number="1">a</verse></chapter></book>' +
        '<book name="Jean"><chapter number="3"><verse number="16">b <i>c</i></verse><verse number="17"/></chapter></book></bible>',
    );
    expect(bible.books.Matt).toEqual([["a"]]);
    expect(bible.books.John[2][15]).toBe("b c");
    expect(bible.name).toBe("Essai");
  });
});

describe("USFM", () => {
  it("removes notes, word attributes and nested character markers", () => {
    const bible = read(
      "usfm",
      [
        "\\id JHN",
        "\\c 3",
        "\\s1 Nicodème",
        "\\p",
        "\\v 16 Car Dieu\\f + \\fr 3:16 \\ft note",
        "sur deux lignes\\f* a tant \\w aimé|lemma=\"x\"\\w* le \\add monde \\+nd Seigneur\\+nd*\\add*\\x - \\xo 3:16 \\xt Rm 5:8\\x*.",
        "\\q2 Suite du verset.",
        "\\v 17-18 Pont de versets.",
        "\\s Un titre",
        "qui continue",
        "\\v 19 \\vp 19a\\vp* Dix-neuf.",
        "\\id TOB",
        "\\c 1",
        "\\v 1 perdu",
      ].join("\n"),
    );
    expect(bible.books.John[2].slice(15)).toEqual([
      "Car Dieu a tant aimé le monde Seigneur. Suite du verset.",
      "Pont de versets.",
      "",
      "Dix-neuf.",
    ]);
    expect(Object.keys(bible.books)).toEqual(["John"]);
  });

  it("reads \\c and \\v on one line and skips headings", () => {
    const bible = read("usfm", "\\id PSA\n\\c 23 \\cl Psaume\n\\d Cantique de David.\n\\q1 \\v 1 L'Éternel \\v 2 Il me");
    expect(bible.books.Ps[22]).toEqual(["L'Éternel", "Il me"]);
  });

  it("replaces markers by spaces", () => {
    expect(stripUsfmMarkers("a\\q1 b\\+wj c")).toBe("a b c");
  });
});
