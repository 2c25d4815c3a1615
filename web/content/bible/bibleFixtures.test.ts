// Imports of real third-party Bible files (testdata/bibles, see its SOURCES.md):
// the right reader, every verse that holds text, and nothing but verse text.
import { readdirSync, readFileSync } from "node:fs";
import { fileURLToPath } from "node:url";
import { gunzipSync } from "node:zlib";
import { describe, expect, it } from "vitest";
import type { BibleFormat } from "./bibleFormats";
import { importBibleSync } from "./bibleImport";
import { countVerses, type BibleVersion } from "../model";
import { getVerses, parseReference } from "./scripture";

const root = fileURLToPath(new URL("../../../testdata/bibles/", import.meta.url));
const read = (path: string) => gunzipSync(readFileSync(root + path)).toString("utf8");

const verseText = (bible: BibleVersion, reference: string) => getVerses(bible, parseReference(reference)!)[0]?.text;

function allTexts(bible: BibleVersion): string[] {
  return Object.values(bible.books).flatMap((chapters) => chapters.flat().filter((text) => text !== ""));
}

/** Markup, entity or USFM remnants, and white space that putVerse should have folded. */
function expectCleanVerses(bible: BibleVersion) {
  const dirty = allTexts(bible).filter((text) => /[<>\\]|&(#\d|#x|amp;|lt;|gt;|quot;)|\s\s|^\s|\s$/.test(text));
  expect(dirty.slice(0, 3)).toEqual([]);
}

type Case = {
  file: string;
  format: BibleFormat;
  verses: number;
  known: Record<string, string | undefined>;
  absent?: RegExp;
};

const cases: Case[] = [
  {
    file: "zefania/SF_2009-01-20_FRE_FREN_FRENCH_LOUIS_SEGOND.xml.gz",
    format: "zefania",
    verses: 31102,
    known: {
      "Gen 1:1": "Au commencement, Dieu créa les cieux et la terre.",
      "Ps 23:1": "Cantique de David. L'Éternel est mon berger: je ne manquerai de rien.",
      "Jn 3:16":
        "Car Dieu a tant aimé le monde qu'il a donné son Fils unique, afin que quiconque croit en lui ne périsse point, mais qu'il ait la vie éternelle.",
      "Ap 22:21": "Que la grâce du Seigneur Jésus soit avec tous!",
    },
  },
  {
    file: "zefania/SF_2009-01-23_ENG_KJV_KING_JAMES_VERSION.xml.gz",
    format: "zefania",
    verses: 31102,
    known: {
      "Gen 1:1": "In the beginning God created the heaven and the earth.",
      "Ps 23:1": "The LORD is my shepherd; I shall not want.",
      "Ps 3:1": "LORD, how are they increased that trouble me! many are they that rise up against me.",
      "Jn 3:16":
        "For God so loved the world, that he gave his only begotten Son, that whosoever believeth in him should not perish, but have everlasting life.",
      "Rev 22:21": "The grace of our Lord Jesus Christ be with you all. Amen.",
    },
    // Psalm superscriptions sit in <CAPTION> beside the verses.
    absent: /A Psalm of David, when he fled/,
  },
  {
    file: "osis/bgnt1669.xml.gz",
    format: "osis",
    verses: 7957,
    known: {
      "Gen 1:1": undefined,
      "Mt 1:1": "Livre de la generation de Jesus Christ, fils de David, fils d'Abraham.",
      "Jn 3:16":
        "Car Dieu a tellement aimé le monde, qu'il a donné son Fils unique, afin que quiconque croit en lui ne perisse point, mais qu'il ait la vie eternelle.",
      "Rev 22:21": "La grace de nostre Seigneur Jesus Christ soit avec vous tous. Amen.",
    },
  },
  {
    file: "beblia/Spanish1858Bible.xml.gz",
    format: "xml",
    verses: 7957,
    known: {
      "Mt 1:1": "LIBRO de la generacion de Jesu-Cristo, hijo de David, hijo de Abraham.",
      "Jn 3:16":
        "Porque de tal manera amó Dios al mundo, que ha dado á su Hijo Unigénito, para que todo aquel que en él cree, no se pierda, mas tenga vida eterna.",
      "Rev 22:21": "La gracia de nuestro Señor Jesu-Cristo [sea] con todos vosotros. Amen.",
    },
  },
  {
    file: "json-abbrev-chapters/es_rvr.json.gz",
    format: "json",
    verses: 31102,
    known: {
      "Gen 1:1": "EN el principio crió Dios los cielos y la tierra.",
      "Ps 23:1": "JEHOVA es mi pastor; nada me faltará.",
      "Jos 1:1": "Y ACONTECIO después de la muerte de Moisés siervo de Jehová, que Jehová habló á Josué hijo de Nun, ministro de Moisés, diciendo:",
      // Here "jud" is Judges and "jn" Jonah; in our table they are Jude and John.
      "Jg 1:1":
        "Y ACONTECIO después de la muerte de Josué, que los hijos de Israel consultaron á Jehová, diciendo: ¿Quién subirá por nosotros el primero á pelear contra los Cananeos?",
      "Jon 1:1": "Y FUÉ palabra de Jehová á Jonás, hijo de Amittai, diciendo:",
      "Jude 1:1": "JUDAS, siervo de Jesucristo, y hermano de Jacobo, á los llamados, santificados en Dios Padre, y conservados en Jesucristo:",
      "Rev 22:21": "La gracia de nuestro Señor Jesucristo sea con todos vosotros. Amén.",
    },
  },
];

describe("whole-file fixtures", () => {
  it.each(cases)("$file", ({ file, format, verses, known, absent }) => {
    const result = importBibleSync(file.replace(/\.gz$/, ""), read(file), { lang: "fr" });
    expect(result.format).toBe(format);
    expect(countVerses(result.bible)).toBe(verses);
    for (const [reference, text] of Object.entries(known)) expect(verseText(result.bible, reference), reference).toBe(text);
    expectCleanVerses(result.bible);
    if (absent) expect(allTexts(result.bible).filter((text) => absent.test(text))).toEqual([]);
  });

  it("OSIS milestones: every verse with text, without notes or headings", () => {
    const text = read("osis/eng-gb-oeb.osis.xml.gz");
    const { bible, format } = importBibleSync("eng-gb-oeb.osis.xml", text, {});
    expect(format).toBe("osis");
    // The file's own verses, with notes and tags removed, tell which must be there.
    const expected = new Map<string, string>();
    for (const match of text.matchAll(/<verse sID="([^"]+)"[^>]*\/>([\s\S]*?)<verse eID="\1"\s*\/>/g)) {
      const bare = match[2]
        .replace(/<note[\s\S]*?<\/note>/g, "")
        .replace(/<title[^>]*>[\s\S]*?<\/title>/g, "")
        .replace(/<!--[\s\S]*?-->/g, "")
        .replace(/<[^>]+>/g, "")
        .replace(/\s+/g, " ")
        .trim();
      expected.set(match[1], bare);
    }
    expect(expected.size).toBe(11722);
    const withText = [...expected].filter(([, bare]) => bare !== "");
    expect(countVerses(bible)).toBe(withText.length);
    expect(withText.length).toBeGreaterThan(11700);
    for (const [osisId, bare] of withText) {
      const [book, chapter, verse] = osisId.split(".");
      expect(verseText(bible, `${book} ${chapter}:${verse}`), osisId).toBe(bare);
    }
    expect(verseText(bible, "Ps 23:1")).toBe("The Lord is my shepherd: I am never in need.");
    expect(verseText(bible, "Hag 1:15")).toBe("in the twenty-fourth day of the sixth month. In the second year of Darius the king,");
    expect(verseText(bible, "Rev 22:21")).toBe("May the blessing of the Lord Jesus Christ, be with his people.");
    expect(allTexts(bible).filter((t) => /manuscripts add|A psalm of David\.|The future glory/.test(t))).toEqual([]);
    expectCleanVerses(bible);
  });
});

describe("USFM book files", () => {
  const files = readdirSync(root + "usfm/eng-web").sort();
  // Verses that hold only a footnote saying later manuscripts add them.
  const footnoteOnly: Record<string, number> = { LUK: 1, ACT: 3, ROM: 1 };
  let total = 0;

  it.each(files)("%s", (file) => {
    const text = read(`usfm/eng-web/${file}`);
    const id = /^\\id (\w{3})/.exec(text)?.[1] ?? "";
    const markers = text.match(/\\v \d+/g)?.length ?? 0;
    const deuterocanon = /^(FRT|GLO|TOB|JDT|ESG|WIS|SIR|BAR|LJE|S3Y|SUS|BEL|1MA|2MA|1ES|MAN|PS2|3MA|2ES|4MA)$/.test(id);
    if (deuterocanon) {
      expect(() => importBibleSync(file.replace(/\.gz$/, ""), text, {})).toThrow("Aucun verset trouvé dans ce fichier.");
      return;
    }
    const { bible, format } = importBibleSync(file.replace(/\.gz$/, ""), text, {});
    expect(format).toBe("usfm");
    expect(Object.keys(bible.books)).toHaveLength(1);
    expect(countVerses(bible)).toBe(markers - (footnoteOnly[id] ?? 0));
    expectCleanVerses(bible);
    expect(allTexts(bible).filter((t) => /\bmanuscripts\b.*\badd|^\d+ |Psalm by David\./.test(t))).toEqual([]);
    total += countVerses(bible);
  });

  it("holds the known verses and a whole Protestant canon", () => {
    const verse = (file: string, reference: string) =>
      verseText(importBibleSync(file, read(`usfm/eng-web/${file}.gz`)).bible, reference);
    expect(verse("02-GENeng-web.usfm", "Gen 1:1")).toBe("In the beginning, God created the heavens and the earth.");
    expect(verse("20-PSAeng-web.usfm", "Ps 23:1")).toBe("Yahweh is my shepherd: I shall lack nothing.");
    expect(verse("73-JHNeng-web.usfm", "Jn 3:16")).toBe(
      "For God so loved the world, that he gave his one and only Son, that whoever believes in him should not perish, but have eternal life.",
    );
    expect(verse("96-REVeng-web.usfm", "Rev 22:21")).toBe("The grace of the Lord Jesus Christ be with all the saints. Amen.");
    expect(total).toBe(31098);
  });
});

describe("per-book JSON records without a book key", () => {
  it.each(["GENESIS.json.gz", "STJOHN.json.gz"])("%s is refused", (file) => {
    expect(() => importBibleSync(file.replace(/\.gz$/, ""), read(`json-verse-records/${file}`), {})).toThrow(
      "Aucun verset trouvé dans ce fichier.",
    );
  });
});
