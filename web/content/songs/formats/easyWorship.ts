// EasyWorship 6: the song facts in Songs.db, the words (RTF) in SongWords.db
// beside it, both SQLite, read with sql.js. A song whose words row is missing
// comes back without verses, so that the import names it rather than drop it.
import type { Database, SqlJsStatic } from "sql.js";
import { rtfToText } from "../rtf";
import { textBlocks, versesFromBlocks } from "./textBlocks";
import { present, splitAuthors, SongImportError, SongImportMessages, type NeutralSong } from "../song";

export const SqliteSignature = "SQLite format 3\0";

export function isSqlite(bytes: Uint8Array): boolean {
  if (bytes.length < 16) return false;
  for (let i = 0; i < 16; i++) if (bytes[i] !== SqliteSignature.charCodeAt(i)) return false;
  return true;
}

type Row = Record<string, unknown>;

function rows(db: Database, sql: string): Row[] {
  const statement = db.prepare(sql);
  const out: Row[] = [];
  try {
    while (statement.step()) out.push(statement.getAsObject());
  } finally {
    statement.free();
  }
  return out;
}

function columns(db: Database, table: string): Set<string> {
  return new Set(rows(db, `PRAGMA table_info(${table})`).map((row) => String(row.name).toLowerCase()));
}

export async function readEasyWorship(songsDb: Uint8Array, wordsDb: Uint8Array | undefined, loadSql: () => Promise<SqlJsStatic>): Promise<NeutralSong[]> {
  if (!wordsDb) throw new SongImportError(SongImportMessages.missingWords);
  const SQL = await loadSql();
  let songs: Database | undefined;
  let words: Database | undefined;
  try {
    songs = new SQL.Database(songsDb);
    words = new SQL.Database(wordsDb);
    const songColumns = columns(songs, "song");
    if (!songColumns.has("title")) throw new SongImportError(SongImportMessages.badDatabase);
    const optional = ["author", "copyright", "vendor_id", "reference_number"].filter((name) => songColumns.has(name));
    const facts = rows(songs, `SELECT rowid AS id, title${optional.map((name) => `, ${name}`).join("")} FROM song ORDER BY rowid`);
    const texts = new Map<number, string>();
    for (const row of rows(words, "SELECT song_id, words FROM word ORDER BY rowid")) {
      const id = Number(row.song_id);
      // The first row of a song is its words; later ones are older revisions.
      if (!texts.has(id) && typeof row.words === "string") texts.set(id, row.words);
    }
    return facts.map((row) => {
      const rtf = texts.get(Number(row.id)) ?? "";
      const { verses, verseOrder } = versesFromBlocks(textBlocks(rtfToText(rtf)).map((lines) => ({ lines })));
      const song: NeutralSong = { title: present(row.title) ?? "", verses, verseOrder };
      const authors = splitAuthors(present(row.author));
      if (authors.length > 0) song.authors = authors;
      const copyright = present(row.copyright);
      if (copyright) song.copyright = copyright;
      const ccli = present(row.vendor_id);
      if (ccli && ccli !== "0") song.ccli = ccli;
      return song;
    });
  } catch (error) {
    if (error instanceof SongImportError) throw error;
    throw new SongImportError(SongImportMessages.badDatabase);
  } finally {
    songs?.close();
    words?.close();
  }
}
