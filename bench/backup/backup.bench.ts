// The library backup of a large church: 1 000 songs and five full Bibles, made
// and read back (zip, then every record checked), with the file's size.
// Run: npx vitest bench --run --root . --dir bench bench/backup
import { readFileSync } from "node:fs";
import { fileURLToPath } from "node:url";
import { gunzipSync } from "node:zlib";
import { bench, describe } from "vitest";
import { makeBackup, readBackup, type LibrarySnapshot } from "../../web/content/backup/backupFile";
import { importBibleSync } from "../../web/content/bible/bibleImport";
import { songFromText } from "../../web/content/lyrics";

const root = fileURLToPath(new URL("../../testdata/bibles/", import.meta.url));
const bibleFiles = [
  "zefania/SF_2009-01-20_FRE_FREN_FRENCH_LOUIS_SEGOND.xml.gz",
  "zefania/SF_2009-01-23_ENG_KJV_KING_JAMES_VERSION.xml.gz",
  "osis/eng-gb-oeb.osis.xml.gz",
  "beblia/Spanish1858Bible.xml.gz",
  "json-abbrev-chapters/es_rvr.json.gz",
];
const bibles = bibleFiles.map((file, index) => ({
  ...importBibleSync(file.replace(/\.gz$/, ""), gunzipSync(readFileSync(root + file)).toString("utf8"), { lang: "fr" }).bible,
  code: `V${index}`,
}));

const verse = (n: number, k: number) => Array.from({ length: 4 }, (_, line) => `Chant ${n}, couplet ${k}, ligne ${line + 1} : louange au Seigneur`).join("\n");
const songs = Array.from({ length: 1000 }, (_, n) => {
  const text = [1, 2, 3].map((k) => `Couplet ${k}\n${verse(n, k)}`).join("\n\n") + `\n\nRefrain\n${verse(n, 0)}`;
  return { ...songFromText(text, `Chant ${n}`), song: { authors: ["Auteur"], book: "JEM", number: String(n) } };
});

const library: LibrarySnapshot = { items: songs, playlists: [{ id: "main", name: "Culte", itemIds: songs.slice(0, 12).map((s) => s.id), updatedAt: 1 }], bibles, settings: [], media: [] };
const file = await makeBackup(library, "bench", 1);
console.log(`backup of 1 000 songs and 5 Bibles: ${(file.byteLength / (1024 * 1024)).toFixed(1)} MB`);

describe("backup", () => {
  bench("make the file", async () => void (await makeBackup(library, "bench", 1)), { iterations: 5 });
  bench("read and check the file", async () => void (await readBackup(file)), { iterations: 5 });
});
