// Timings of the content library: Bible import per fixture, verse search over one
// and five full versions, a 50-verse lookup and the lyrics splitter.
// Run: npx vitest bench --root . bench/content
import { readdirSync, readFileSync } from "node:fs";
import { fileURLToPath } from "node:url";
import { gunzipSync } from "node:zlib";
import { bench, describe } from "vitest";
import { importBibleSync } from "../../web/content/bible/bibleImport";
import { splitLyrics } from "../../web/content/lyrics";
import type { BibleVersion } from "../../web/content/model";
import { lookupScripture } from "../../web/content/bible/scripture";
import { buildVerseIndex, searchByIndex } from "../../web/content/bible/verseIndex";

const root = fileURLToPath(new URL("../../testdata/bibles/", import.meta.url));
const read = (path: string) => gunzipSync(readFileSync(root + path)).toString("utf8");

const wholeFiles = [
  "zefania/SF_2009-01-20_FRE_FREN_FRENCH_LOUIS_SEGOND.xml.gz",
  "zefania/SF_2009-01-23_ENG_KJV_KING_JAMES_VERSION.xml.gz",
  "osis/eng-gb-oeb.osis.xml.gz",
  "osis/bgnt1669.xml.gz",
  "beblia/Spanish1858Bible.xml.gz",
  "json-abbrev-chapters/es_rvr.json.gz",
];
const texts = new Map(wholeFiles.map((file) => [file, read(file)]));
const usfmFiles = readdirSync(root + "usfm/eng-web")
  .sort()
  .map((file) => ({ name: file.replace(/\.gz$/, ""), text: read(`usfm/eng-web/${file}`) }));
const canonUsfm = usfmFiles.filter((file) => /^(0[2-9]|[1-3]\d|40|[7-9]\d)-/.test(file.name));

const importOf = (file: string) => importBibleSync(file.replace(/\.gz$/, ""), texts.get(file)!, { lang: "fr" }).bible;

describe("importBible", () => {
  for (const file of wholeFiles) bench(file, () => void importOf(file), { iterations: 5 });
  bench("usfm/eng-web/20-PSAeng-web.usfm", () => {
    const psalms = usfmFiles.find((file) => file.name.startsWith("20-PSA"))!;
    importBibleSync(psalms.name, psalms.text);
  });
  bench("usfm/eng-web: the 66 canonical book files one after the other", () => {
    for (const file of canonUsfm) importBibleSync(file.name, file.text);
  }, { iterations: 5 });
});

// A WEB version gathered from its book files, as an operator would install it.
const web: BibleVersion = { ...importBibleSync(canonUsfm[0].name, canonUsfm[0].text).bible, code: "WEB" };
for (const file of canonUsfm.slice(1)) Object.assign(web.books, importBibleSync(file.name, file.text).bible.books);

const lsg = importOf(wholeFiles[0]);
const kjv = importOf(wholeFiles[1]);
const five = [lsg, kjv, importOf(wholeFiles[2]), importOf(wholeFiles[5]), web];
const queries = ["l'Éternel berger", "grâce paix", "amour prochain", "living water", "zzz qqq"];

// The word indexes are built once per version, as the page builds them at its start; the benches measure keystrokes.
const indexes = five.map((version) => buildVerseIndex(version.books));

describe("verse search by word index", () => {
  for (const query of queries) bench(`one full version (LSG): ${query}`, () => void searchByIndex(indexes[0], query, 200));
  for (const query of queries) {
    bench(`five full versions: ${query}`, () => {
      for (const index of indexes) searchByIndex(index, query, 200);
    });
  }
});

describe("lookupScripture", () => {
  bench("Ps 119:1-50, LSG + KJV", () => void lookupScripture("Ps 119:1-50", [kjv, lsg], "LSG", { secondaryCode: "KJV" }));
  bench("Ps 119:1-50, LSG alone", () => void lookupScripture("Ps 119:1-50", [lsg], "LSG"));
});

const verse = (n: number) =>
  [`Couplet ${n}`, "Dans la lumière du matin je chante", "Ton nom résonne sur les collines", "Ma joie se lève avec le jour", "Et mon cœur répond à ta voix"].join("\n");
const chorus = ["Refrain", "Gloire, gloire à toi Seigneur", "Tu es fidèle pour toujours", "Gloire, gloire à toi Seigneur", "Ta paix demeure en nous"].join("\n");
const song60 = ["Chant de test", ...Array.from({ length: 6 }, (_, i) => `${verse(i + 1)}\n\n${chorus}`)].join("\n\n");

describe("splitLyrics", () => {
  bench(`a song of ${song60.split("\n").filter((line) => line.trim()).length} lines`, () => void splitLyrics(song60));
  bench("the same lines without headers (chorus detection)", () => void splitLyrics(song60.replace(/^(Couplet \d|Refrain)\n/gm, "")));
});
