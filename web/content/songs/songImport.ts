// Songs from the files a church brings: several files, a folder's files, zip
// archives. Every file is read on its own: one that fails is named with its
// reason and the others go on; a song comes whole or not at all. A song whose
// title and words the library (or this import) already holds is counted, not added.
import type { SqlJsStatic } from "sql.js";
import { unzipSync } from "fflate";
import { decodeText } from "./decode";
import { isSqlite } from "./formats/easyWorship";
import { titleFromFileName } from "./formats/plainText";
import { companionFormat, mayBeSongFile, SongFormats, songFormatOf, type SongFormat } from "./songFormats";
import { songFailureMessage, SongImportError, SongImportMessages, type NeutralSong } from "./song";
import { toItem } from "./toItem";
import { blockFingerprint } from "../lyrics";
import type { Item } from "../model";

/** A chosen file; `name` may hold the folders it came in ("Chants/JEM/123.xml"). */
export type SongFile = { name: string; bytes: Uint8Array };

/** Files read so far out of all the files of a choice, archives counted by their contents. */
export type SongImportProgress = { done: number; total: number };

/** A file, or one song of a file, that gave nothing; `message` is in French. */
export type SongImportFailure = { name: string; message: string };

export type SongDuplicate = { name: string; title: string };

export type SongImportResult = { items: Item[]; duplicates: SongDuplicate[]; failures: SongImportFailure[] };

export type SongImportOptions = {
  /** `songFingerprint` of every song already in the library. */
  existing?: Iterable<string>;
  onProgress?: (progress: SongImportProgress) => void;
  /** Starts sql.js; called at most once, and only for a song database. */
  loadSql: () => Promise<SqlJsStatic>;
};

/** "{n} / {N} fichiers", as the dialog shows it. */
export function progressText({ done, total }: SongImportProgress): string {
  return `${done} / ${total} fichiers`;
}

/** What makes two songs the same song: the title and the words, case, accents and punctuation aside. */
export function songFingerprint(item: Pick<Item, "title" | "slides">): string {
  return `${blockFingerprint([item.title])}\n${blockFingerprint(item.slides.flatMap((slide) => slide.text.lines))}`;
}

const baseName = (path: string) => path.slice(path.lastIndexOf("/") + 1);
const folderOf = (path: string) => path.slice(0, path.lastIndexOf("/") + 1);

// Folders, and the resource forks and hidden files that archivers add beside the real ones.
const isArchiveClutter = (path: string) => path.endsWith("/") || path.startsWith("__MACOSX/") || baseName(path).startsWith(".");

function isZip({ name, bytes }: SongFile): boolean {
  const signature = bytes.length >= 4 && bytes[0] === 0x50 && bytes[1] === 0x4b && bytes[2] === 0x03 && bytes[3] === 0x04;
  return signature || /\.zip$/i.test(name);
}

/** One file to read: `path` finds its companions, `shown` names it to the operator. */
type Entry = { path: string; shown: string; bytes: Uint8Array };

function expand(files: readonly SongFile[], failures: SongImportFailure[]): Entry[] {
  const entries: Entry[] = [];
  for (const file of files) {
    if (!isZip(file)) {
      entries.push({ path: file.name, shown: baseName(file.name), bytes: file.bytes });
      continue;
    }
    let inside: Record<string, Uint8Array>;
    try {
      inside = unzipSync(file.bytes, { filter: ({ name }) => !isArchiveClutter(name) && mayBeSongFile(name) });
    } catch {
      failures.push({ name: baseName(file.name), message: SongImportMessages.badArchive });
      continue;
    }
    const paths = Object.keys(inside).sort();
    if (paths.length === 0) failures.push({ name: baseName(file.name), message: SongImportMessages.emptyArchive });
    // Inside an archive, the archive is the folder: companions are found next to each other.
    for (const path of paths) entries.push({ path: `${file.name}/${path}`, shown: `${baseName(file.name)} › ${baseName(path)}`, bytes: inside[path] });
  }
  return entries;
}

/** A song the item may be made of: it has words, and a title (the file's when it gives none). */
function completeSong(song: NeutralSong, entry: Entry, index: number, count: number): NeutralSong {
  const own = song.title.trim();
  const fromName = titleFromFileName(baseName(entry.path));
  const title = own || (count > 1 ? `${fromName} ${index + 1}` : fromName);
  if (!song.verses.some((verse) => verse.lines.length > 0)) throw new SongImportError(SongImportMessages.noSong);
  return { ...song, title };
}

export async function importSongFiles(files: readonly SongFile[], options: SongImportOptions): Promise<SongImportResult> {
  const failures: SongImportFailure[] = [];
  const duplicates: SongDuplicate[] = [];
  const items: Item[] = [];
  const seen = new Set(options.existing ?? []);
  const entries = expand(files, failures);
  const byPath = new Map(entries.map((entry) => [entry.path.toLowerCase(), entry]));
  const sibling = (entry: Entry, name: string) => byPath.get((folderOf(entry.path) + name).toLowerCase())?.bytes;

  let sql: Promise<SqlJsStatic> | undefined;
  const loadSql = () => (sql ??= options.loadSql());

  const total = entries.length;
  let done = 0;
  options.onProgress?.({ done, total });
  for (const entry of entries) {
    const name = baseName(entry.path);
    try {
      const companionOf = companionFormat(name);
      if (companionOf) {
        // Read with its main file; alone, it is named.
        const mainFiles = entries.filter((other) => folderOf(other.path) === folderOf(entry.path) && songFormatOf(baseName(other.path), "", other.bytes) === companionOf);
        if (mainFiles.length === 0) throw new SongImportError(SongImportMessages.missingSongs);
        continue;
      }
      // A database is no text; decoding it would only cost time.
      const text = isSqlite(entry.bytes) ? "" : decodeText(entry.bytes);
      const format: SongFormat | undefined = songFormatOf(name, text, entry.bytes);
      if (!format) throw new SongImportError(SongImportMessages.unknownFormat);
      const songs = await SongFormats[format].read({ name, bytes: entry.bytes, text, companion: (other) => sibling(entry, other), loadSql });
      if (songs.length === 0) throw new SongImportError(SongImportMessages.noSong);
      songs.forEach((song, i) => {
        let complete: NeutralSong;
        try {
          complete = completeSong(song, entry, i, songs.length);
        } catch (error) {
          // One song of a book or a database that cannot be read leaves the others.
          failures.push({ name: songs.length > 1 ? `${entry.shown} (« ${song.title.trim() || i + 1} »)` : entry.shown, message: songFailureMessage(error) });
          return;
        }
        const item = toItem(complete, format);
        const print = songFingerprint(item);
        if (seen.has(print)) duplicates.push({ name: entry.shown, title: item.title });
        else {
          seen.add(print);
          items.push(item);
        }
      });
    } catch (error) {
      failures.push({ name: entry.shown, message: songFailureMessage(error) });
    } finally {
      options.onProgress?.({ done: ++done, total });
    }
  }
  return { items, duplicates, failures };
}

/** "{a} chants importés · {b} déjà présents · {c} illisibles", as the dialog ends. */
export function summaryText(result: SongImportResult): string {
  return `${result.items.length} chants importés · ${result.duplicates.length} déjà présents · ${result.failures.length} illisibles`;
}

/** Whether a name is a song file the chooser may hand over (zip archives included). */
export function isSongImportName(name: string): boolean {
  return /\.zip$/i.test(name) || mayBeSongFile(name);
}
