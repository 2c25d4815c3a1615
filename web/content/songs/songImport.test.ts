import { createRequire } from "node:module";
import { readFileSync } from "node:fs";
import { strToU8, zipSync } from "fflate";
import initSqlJs, { type SqlJsStatic } from "sql.js";
import { describe, expect, it } from "vitest";
import { importSongFiles, progressText, songFingerprint, summaryText, type SongFile, type SongImportOptions, type SongImportProgress } from "./songImport";

const require = createRequire(import.meta.url);
let sql: Promise<SqlJsStatic> | undefined;
// In Node the wasm file comes from node_modules, as the browser gets it from the build.
const loadSql = () => (sql ??= initSqlJs({ locateFile: (file: string) => require.resolve(`sql.js/dist/${file}`) }));

const options = (extra: Partial<SongImportOptions> = {}): SongImportOptions => ({ loadSql, ...extra });
const file = (name: string, text: string): SongFile => ({ name, bytes: strToU8(text) });
const fixture = (name: string): SongFile => ({ name, bytes: new Uint8Array(readFileSync(new URL(`./fixtures/${name}`, import.meta.url))) });

const openLyrics = (title: string, lyrics = `<verse name="v1"><lines>Grâce infinie<br/>${title}</lines></verse>`) =>
  `<?xml version="1.0"?><song xmlns="http://openlyrics.info/namespace/2009/song" version="0.8"><properties><titles><title>${title}</title></titles></properties><lyrics>${lyrics}</lyrics></song>`;

describe("importSongFiles", () => {
  it("reads 1 000 files of which one is malformed: 999 songs and that file named", async () => {
    const files = Array.from({ length: 1000 }, (_, i) => file(`chants/${i + 1}.xml`, openLyrics(`Cantique ${i + 1}`)));
    // Cut before its words, as an interrupted copy leaves it.
    files[500] = file("chants/501.xml", openLyrics("Cantique 501").slice(0, 160));
    const seen: SongImportProgress[] = [];
    const result = await importSongFiles(files, options({ onProgress: (progress) => seen.push(progress) }));
    expect(result.items).toHaveLength(999);
    expect(result.failures).toEqual([{ name: "501.xml", message: "aucun chant trouvé dans ce fichier." }]);
    expect(result.items.some((item) => item.title === "Cantique 501")).toBe(false);
    expect(seen[0]).toEqual({ done: 0, total: 1000 });
    expect(seen.at(-1)).toEqual({ done: 1000, total: 1000 });
    expect(progressText(seen[10])).toBe("10 / 1000 fichiers");
    expect(summaryText(result)).toBe("999 chants importés · 0 déjà présents · 1 illisibles");
  });

  it("names every file it cannot read and goes on with the others", async () => {
    const result = await importSongFiles(
      [
        file("notes.doc", "Gloire"),
        file("vide.xml", openLyrics("Vide", "")),
        { name: "abîmé.zip", bytes: Uint8Array.from([0x50, 0x4b, 0x03, 0x04, 1, 2, 3]) },
        { name: "rien.zip", bytes: zipSync({ "lisez-moi.pdf": strToU8("x") }) },
        file("livre.json", "{Songs:[{Text:\"Sans paroles\",Verses:[]},{Text:\"Gloire\",Verses:[{Text:\"Gloire à Dieu\"}]}]}"),
        file("bon.cho", "{title: Gloire}\nGloire à Dieu"),
      ],
      options(),
    );
    expect(result.failures).toEqual([
      { name: "abîmé.zip", message: "archive zip illisible." },
      { name: "rien.zip", message: "aucun fichier de chant dans cette archive." },
      { name: "notes.doc", message: "format de chant non reconnu." },
      { name: "vide.xml", message: "aucun chant trouvé dans ce fichier." },
      { name: "livre.json (« Sans paroles »)", message: "aucun chant trouvé dans ce fichier." },
    ]);
    // The same title and words twice in one choice: the second one is already there.
    expect(result.items.map((item) => item.title)).toEqual(["Gloire"]);
    expect(result.duplicates).toEqual([{ name: "bon.cho", title: "Gloire" }]);
  });

  it("counts as already there a song whose title and words the library holds, whatever the case and accents", async () => {
    const first = await importSongFiles([fixture("holy-holy-holy.cho")], options());
    const existing = first.items.map(songFingerprint);
    const again = await importSongFiles([file("copie.cho", readFileSync(new URL("./fixtures/holy-holy-holy.cho", import.meta.url), "utf8").replace("{title: Holy, Holy, Holy}", "{title: HOLY holy, hóly}"))], options({ existing }));
    expect(again.items).toEqual([]);
    expect(again.duplicates).toEqual([{ name: "copie.cho", title: "HOLY holy, hóly" }]);
    const changed = await importSongFiles([file("autre.cho", "{title: Holy, Holy, Holy}\nAutres paroles")], options({ existing }));
    expect(changed.items).toHaveLength(1);
  });

  it("reads a song whatever its encoding, and titles by the file's own name what gives no title", async () => {
    const text = "{soc}\nGloire à toi, Éternel\n{eoc}";
    const utf16 = (littleEndian: boolean) => {
      const bytes = new Uint8Array(2 + text.length * 2);
      const view = new DataView(bytes.buffer);
      view.setUint16(0, 0xfeff, littleEndian);
      for (let i = 0; i < text.length; i++) view.setUint16(2 + i * 2, text.charCodeAt(i), littleEndian);
      return bytes;
    };
    const latin = Uint8Array.from(text, (c) => c.charCodeAt(0));
    const files: SongFile[] = [
      { name: "utf8.cho", bytes: strToU8(text) },
      { name: "bom.cho", bytes: Uint8Array.from([0xef, 0xbb, 0xbf, ...strToU8(text)]) },
      { name: "le.cho", bytes: utf16(true) },
      { name: "be.cho", bytes: utf16(false) },
      { name: "cp1252.cho", bytes: latin },
    ];
    const zip = { name: "chants.zip", bytes: zipSync({ "Dossier/zip.cho": strToU8(text) }) };
    const result = await importSongFiles([...files, zip], options({ existing: [] }));
    // Same words under other titles: none is a duplicate of another.
    expect(result.items.map((item) => [item.title, item.slides[0].text.lines])).toEqual(
      ["utf8", "bom", "le", "be", "cp1252", "zip"].map((title) => [title, ["Gloire à toi, Éternel"]]),
    );
  });

  it("expands a zip with its folders and leaves the archivers' clutter", async () => {
    const zip = zipSync({
      "Chants/holy.cho": readFileSync(new URL("./fixtures/holy-holy-holy.cho", import.meta.url)),
      "Chants/Anciens/grace": readFileSync(new URL("./fixtures/amazing-grace", import.meta.url)),
      "__MACOSX/Chants/._holy.cho": strToU8("\0\0"),
      "Chants/.DS_Store": strToU8("\0"),
    });
    const seen: SongImportProgress[] = [];
    const result = await importSongFiles([{ name: "chants.zip", bytes: zip }, fixture("grand-dieu.sng")], options({ onProgress: (p) => seen.push(p) }));
    expect(result.failures).toEqual([]);
    expect(result.items.map((item) => [item.title, item.song?.source])).toEqual([
      ["Amazing Grace", "opensong"],
      ["Holy, Holy, Holy", "chordpro"],
      ["Grand Dieu, nous te bénissons", "songbeamer"],
    ]);
    expect(seen.at(-1)).toEqual({ done: 3, total: 3 });
  });
});

describe("EasyWorship", () => {
  const rtf = (text: string) => `{\\rtf1\\ansi\\ansicpg1252{\\fonttbl{\\f0 Tahoma;}}\\f0 ${text.replace(/\n/g, "\\par ")}}`;
  const songs = [
    { title: "Amazing Grace", author: "John Newton", words: "Verse 1\nAmazing grace! How sweet the sound\nThat saved a wretch like me!\n\nChorus\nI once was lost, but now am found;" },
    { title: "Amazing Grace", author: "John Newton", words: "Autre version\nAmazing grace, how sweet" },
    { title: "Gr\u00e2ce infinie", author: "John Newton; Anonyme", words: "Gr\\'e2ce infinie, \\u244?\\'f4 Dieu" },
    { title: "À toi la gloire", author: "Edmond Budry", words: "À toi la gloire, Ô Ressuscité !" },
    { title: "Holy, Holy, Holy", author: "Reginald Heber", words: "Holy, holy, holy!" },
  ];

  async function databases(rows: typeof songs, withWords = rows.length) {
    const SQL = await loadSql();
    const songsDb = new SQL.Database();
    songsDb.run("CREATE TABLE song (title TEXT, author TEXT, copyright TEXT, vendor_id INTEGER)");
    // A deleted song leaves a gap in the row ids.
    songsDb.run("INSERT INTO song (title) VALUES ('supprimé')");
    for (const row of rows) songsDb.run("INSERT INTO song (title, author, copyright, vendor_id) VALUES (?, ?, ?, ?)", [row.title, row.author, "Domaine public", 22025]);
    songsDb.run("DELETE FROM song WHERE rowid = 1");
    const wordsDb = new SQL.Database();
    wordsDb.run("CREATE TABLE word (song_id INTEGER, words TEXT, slide_uids TEXT)");
    rows.slice(0, withWords).forEach((row, i) => wordsDb.run("INSERT INTO word (song_id, words) VALUES (?, ?)", [i + 2, rtf(row.words)]));
    const out = { songs: songsDb.export(), words: wordsDb.export() };
    songsDb.close();
    wordsDb.close();
    return out;
  }

  it("gives exactly as many songs as the database has rows", async () => {
    const db = await databases(songs);
    const result = await importSongFiles([{ name: "EW/Songs.db", bytes: db.songs }, { name: "EW/SongWords.db", bytes: db.words }], options());
    expect(result.failures).toEqual([]);
    expect(result.duplicates).toEqual([]);
    expect(result.items.map((item) => item.title)).toEqual(songs.map((song) => song.title));
    const [grace, , infinie] = result.items;
    expect(grace.slides.map((slide) => [slide.label, slide.text.lines])).toEqual([
      ["Couplet 1", ["Amazing grace! How sweet the sound", "That saved a wretch like me!"]],
      ["Refrain", ["I once was lost, but now am found;"]],
    ]);
    expect(grace.song).toMatchObject({ authors: ["John Newton"], copyright: "Domaine public", ccli: "22025", source: "easyworship" });
    expect(infinie.slides[0].text.lines).toEqual(["Grâce infinie, ôô Dieu"]);
    expect(infinie.song?.authors).toEqual(["John Newton", "Anonyme"]);
  });

  it.each([
    ["a song without its words row is named, the others kept", (db: { songs: Uint8Array; words: Uint8Array }) => [{ name: "Songs.db", bytes: db.songs }, { name: "SongWords.db", bytes: db.words }], 4, [{ name: "Songs.db (« Holy, Holy, Holy »)", message: "aucun chant trouvé dans ce fichier." }]],
    ["Songs.db alone", (db: { songs: Uint8Array; words: Uint8Array }) => [{ name: "Songs.db", bytes: db.songs }], 0, [{ name: "Songs.db", message: "SongWords.db manquant à côté de Songs.db." }]],
    ["SongWords.db alone", (db: { songs: Uint8Array; words: Uint8Array }) => [{ name: "SongWords.db", bytes: db.words }], 0, [{ name: "SongWords.db", message: "Songs.db manquant à côté de SongWords.db." }]],
    ["companions in other folders", (db: { songs: Uint8Array; words: Uint8Array }) => [{ name: "a/Songs.db", bytes: db.songs }, { name: "b/SongWords.db", bytes: db.words }], 0, [{ name: "Songs.db", message: "SongWords.db manquant à côté de Songs.db." }, { name: "SongWords.db", message: "Songs.db manquant à côté de SongWords.db." }]],
    ["a file that is no database", () => [{ name: "Songs.db", bytes: strToU8("SQLite format 3\0 abîmé") }, { name: "SongWords.db", bytes: strToU8("x") }], 0, [{ name: "Songs.db", message: "base de données illisible." }]],
  ])("%s", async (_, choose, count, failures) => {
    const db = await databases(songs, 4);
    const result = await importSongFiles(choose(db), options());
    expect(result.items).toHaveLength(count);
    expect(result.failures).toEqual(failures);
  });

  it("reads the databases inside a zip", async () => {
    const db = await databases(songs);
    const zip = zipSync({ "EasyWorship/Databases/Data/Songs.db": db.songs, "EasyWorship/Databases/Data/SongWords.db": db.words });
    const result = await importSongFiles([{ name: "sauvegarde.zip", bytes: zip }], options());
    expect(result.items).toHaveLength(songs.length);
  });
});

describe("our own export", () => {
  it("gives back the same slides, sections, chords and facts", async () => {
    const { ExportFileNames, itemRecordJson } = await import("../../export/exportText");
    const [original] = (await importSongFiles([fixture("a-toi-la-gloire.xml")], options())).items;
    const exported = file(ExportFileNames.json(original.title), itemRecordJson(original));
    const [back] = (await importSongFiles([exported], options())).items;
    const shape = (item: typeof original) => item.slides.map((slide) => [slide.section, slide.label, slide.text.lines, slide.chords]);
    expect(shape(back)).toEqual(shape(original));
    expect(back.title).toBe(original.title);
    expect(back.song).toMatchObject({ authors: original.song?.authors, book: original.song?.book, number: original.song?.number, copyright: original.song?.copyright });
    expect(back.id).not.toBe(original.id);
  });
});

describe("importSongs on the page", () => {
  it("runs the import here when the engine has no worker, with progress", async () => {
    const { importSongs } = await import("./songImportRun");
    const seen: SongImportProgress[] = [];
    const blob = (text: string) => new Blob([text]);
    const result = await importSongs(
      [
        { name: "a.cho", blob: blob("{title: Gloire}\nGloire à Dieu") },
        { name: "b.cho", blob: blob("{title: Louange}\nLouange à Dieu") },
      ],
      [],
      (progress) => seen.push(progress),
    );
    expect(result.items.map((item) => item.title)).toEqual(["Gloire", "Louange"]);
    expect(seen).toEqual([
      { done: 0, total: 2 },
      { done: 1, total: 2 },
      { done: 2, total: 2 },
    ]);
  });
});
