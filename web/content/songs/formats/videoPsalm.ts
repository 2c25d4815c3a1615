// VideoPsalm songbooks: one JSON file (keys without quotes, raw line breaks in
// strings) holding the book's name and its songs, each with its verses.
import { parseRelaxedJson } from "./relaxedJson";
import { versesFromBlocks } from "./textBlocks";
import { present, splitAuthors, SongImportError, SongImportMessages, type NeutralSong } from "../song";

export function isVideoPsalm(head: string): boolean {
  return /^\s*\{/.test(head) && /\bSongs\s*"?\s*:\s*\[/i.test(head);
}

type Fields = Record<string, unknown>;

const isRecord = (value: unknown): value is Fields => typeof value === "object" && value !== null && !Array.isArray(value);

/** A field by its name in any case. */
function field(record: Fields, name: string): unknown {
  const key = Object.keys(record).find((k) => k.toLowerCase() === name);
  return key === undefined ? undefined : record[key];
}

function readSong(record: Fields, book: string | undefined): NeutralSong {
  const verses = field(record, "verses");
  const texts = Array.isArray(verses) ? verses.filter(isRecord).map((verse) => String(field(verse, "text") ?? "")) : [];
  const read = versesFromBlocks(texts.map((text) => ({ lines: text.replace(/\r\n?/g, "\n").split("\n") })));
  const song: NeutralSong = { title: present(field(record, "text")) ?? "", verses: read.verses, verseOrder: read.verseOrder };
  const authors = [...splitAuthors(present(field(record, "author"))), ...splitAuthors(present(field(record, "composer")))];
  if (authors.length > 0) song.authors = [...new Set(authors)];
  const copyright = present(field(record, "copyright"));
  if (copyright) song.copyright = copyright;
  const ccli = present(field(record, "ccli"));
  if (ccli) song.ccli = ccli;
  const number = present(field(record, "reference")) ?? present(field(record, "number"));
  if (book) song.book = book;
  if (number) song.number = number;
  return song;
}

export function readVideoPsalm(text: string): NeutralSong[] {
  let data: unknown;
  try {
    data = parseRelaxedJson(text);
  } catch {
    throw new SongImportError(SongImportMessages.badJson);
  }
  if (!isRecord(data)) return [];
  const songs = field(data, "songs");
  const book = present(field(data, "text"));
  return Array.isArray(songs) ? songs.filter(isRecord).map((song) => readSong(song, book)) : [];
}
