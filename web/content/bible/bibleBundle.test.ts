// A choice of several Bible files: the eng-web USFM books (testdata/bibles) as
// one version, loose or zipped, and mixed choices where a bad file is set aside.
import { readdirSync, readFileSync } from "node:fs";
import { fileURLToPath } from "node:url";
import { gunzipSync } from "node:zlib";
import { strToU8, zipSync } from "fflate";
import { describe, expect, it } from "vitest";
import { readBibleBundle, readBibleFiles, type BundleFile } from "./bibleBundle";
import { importBibleFiles, importBibleSync } from "./bibleImport";
import { countVerses } from "../model";

const folder = fileURLToPath(new URL("../../../testdata/bibles/usfm/eng-web/", import.meta.url));
const engWeb: BundleFile[] = readdirSync(folder)
  .sort()
  .map((file) => ({ name: file.replace(/\.gz$/, ""), bytes: gunzipSync(readFileSync(folder + file)) }));
const text = (file: BundleFile) => new TextDecoder().decode(file.bytes);
const loose = (name: string, content: string): BundleFile => ({ name, bytes: strToU8(content) });
const versesAlone = (file: BundleFile) => countVerses(importBibleSync(file.name, text(file)).bible);

function jsonSyntaxWording(source: string): string {
  try {
    JSON.parse(source);
  } catch (error) {
    return (error as Error).message;
  }
  throw new Error("valid JSON");
}

// Front matter, glossary and the deuterocanon: books outside the 66, so no verse.
const noVerseFiles = engWeb.filter((file) => /-(FRT|GLO|TOB|JDT|ESG|WIS|SIR|BAR|LJE|S3Y|SUS|BEL|1MA|2MA|1ES|MAN|PS2|3MA|2ES|4MA)eng/.test(file.name));

describe("USFM book files as one version", () => {
  it("merges every book file into one version equal to the books read one by one", () => {
    const progress: number[] = [];
    const { versions, skipped } = readBibleBundle(engWeb, { lang: "en" }, ({ done, total }) => {
      expect(total).toBe(86);
      progress.push(done);
    });
    expect(progress).toEqual([...Array(87).keys()]);
    expect(versions).toHaveLength(1);
    const [{ bible, format }] = versions;
    expect(format).toBe("usfm");
    // No code anywhere: the first file names it.
    expect(bible).toMatchObject({ code: "00FRTENG", name: "Bible importée", lang: "en", source: "Import USFM" });
    expect(Object.keys(bible.books)).toHaveLength(66);
    expect(countVerses(bible)).toBe(31098);
    for (const file of engWeb.filter((book) => !noVerseFiles.includes(book))) {
      const alone = importBibleSync(file.name, text(file)).bible.books;
      const [bookId] = Object.keys(alone);
      expect(bible.books[bookId], file.name).toEqual(alone[bookId]);
    }
    expect(skipped).toEqual(noVerseFiles.map((file) => ({ name: file.name, message: "Aucun verset trouvé dans ce fichier." })));
  });

  it("reads the same books from a zip, named by the fields or else by the archive", () => {
    const archive = zipSync({
      ...Object.fromEntries(engWeb.map((file) => [`eng-web/${file.name}`, file.bytes])),
      "eng-web/README.md": strToU8("# not a Bible"),
      "__MACOSX/eng-web/._02-GENeng-web.usfm": strToU8("\\id GEN\n\\c 1\n\\v 1 clutter"),
    });
    const zipped = readBibleBundle([{ name: "eng-web_usfm.zip", bytes: archive }], { lang: "en" });
    expect(zipped.versions).toHaveLength(1);
    expect(zipped.versions[0].bible.code).toBe("ENGWEBUS");
    expect(zipped.versions[0].bible.books).toEqual(readBibleBundle(engWeb).versions[0].bible.books);
    expect(zipped.skipped.map((file) => file.name)).toEqual(noVerseFiles.map((file) => file.name));

    const named = readBibleBundle([{ name: "eng-web_usfm.zip", bytes: archive }], { code: "web", name: "World English Bible", lang: "en" });
    expect(named.versions[0].bible).toMatchObject({ code: "WEB", name: "World English Bible" });
  });
});

describe("mixed choices", () => {
  const psalms = engWeb.find((file) => file.name.includes("PSA"))!;
  const john = engWeb.find((file) => file.name.includes("JHN"))!;
  const records = loose("kjv.json", '[{"book":43,"chapter":3,"verse":16,"text":"For God so loved"}]');
  const broken = loose("broken.json", "{oops");

  it("makes one version per other file, without the fields' code and name, and names what it set aside", () => {
    const { versions, skipped } = readBibleBundle([psalms, records, broken, john], { code: "X", name: "Nom", lang: "de" });
    expect(versions.map(({ bible, format }) => [bible.code, bible.name, bible.lang, format, countVerses(bible)])).toEqual([
      ["20PSAENG", "Bible importée", "de", "usfm", versesAlone(psalms) + versesAlone(john)],
      ["KJV", "Bible importée", "de", "json", 1],
    ]);
    expect(Object.keys(versions[0].bible.books)).toEqual(["Ps", "John"]);
    expect(skipped).toEqual([{ name: "broken.json", message: jsonSyntaxWording("{oops") }]);
  });

  it("sets aside book files that together hold a verse too long, naming it", () => {
    const part = (name: string) => loose(name, `\\id PSA\n\\c 119\n\\v 176 ${"a".repeat(5000)}`);
    expect(readBibleBundle([part("a.usfm"), part("b.usfm"), records])).toEqual({
      versions: [expect.objectContaining({ format: "json" })],
      skipped: [
        {
          name: "a.usfm, b.usfm",
          message: "Verset trop long (Psaumes 119:176) : 10\u00a0001 caractères, au plus 8\u00a0000. Corrigez ce verset dans le fichier.",
        },
      ],
    });
  });

  it("gives one file the fields and its own failure, and sets aside unreadable or empty archives", () => {
    expect(readBibleBundle([records], { code: "lsg", name: "Louis" }).versions[0].bible).toMatchObject({ code: "LSG", name: "Louis" });
    expect(readBibleBundle([loose("a.txt", "Bonjour")])).toEqual({
      versions: [],
      skipped: [{ name: "a.txt", message: "Format non reconnu (JSON, XML Zefania/OSIS, USFM attendus)." }],
    });
    const junk = { name: "junk.zip", bytes: strToU8("PK\u0003\u0004 not really") };
    const empty = { name: "notes.zip", bytes: zipSync({ "readme.md": strToU8("x") }) };
    expect(readBibleBundle([junk, empty, broken])).toEqual({
      versions: [],
      skipped: [
        { name: "junk.zip", message: "archive zip illisible." },
        { name: "notes.zip", message: "aucun fichier de Bible dans cette archive." },
        { name: "broken.json", message: jsonSyntaxWording("{oops") },
      ],
    });
  });

  it("reads chosen files as blobs, decoded as UTF-8, through the same entry as the worker", async () => {
    const latin = new Blob([new Uint8Array([0x5b, 0x7b, 0x22, 0x62, 0x22, 0x3a, 0x34, 0x33, 0x2c, 0x22, 0x63, 0x22, 0x3a, 0x31, 0x2c, 0x22, 0x76, 0x22, 0x3a, 0x31, 0x2c, 0x22, 0x74, 0x22, 0x3a, 0x22, 0xe9, 0x22, 0x7d, 0x5d])]);
    const utf8 = new Blob(['[{"b":43,"c":1,"v":1,"t":"é"}]']);
    const direct = await readBibleFiles([{ name: "a.json", blob: utf8 }]);
    expect(direct.versions[0].bible.books.John[0][0]).toBe("é");
    // A byte that is not UTF-8 becomes the replacement character rather than failing.
    const viaWorkerEntry = await importBibleFiles([{ name: "b.json", blob: latin }], { lang: "fr" });
    expect(viaWorkerEntry.versions[0].bible.books.John[0][0]).toBe("\uFFFD");
  });
});
