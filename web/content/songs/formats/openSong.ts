// OpenSong: XML without extension, lyrics in one text with [V1]-style section
// headers, "." chord lines above the words they belong to, ";" comments, and
// numbered lines ("1 …", "2 …") that give verse 1, 2 under one [V] header.
import { mergeChordLine, withChords } from "./chordLines";
import { findFirst, parseXml, textOf } from "./xmlTree";
import { numberOfVerseId, present, sectionOfVerseId, splitBookNumber, type NeutralSong, type SongVerse } from "../song";

export function isOpenSong(head: string): boolean {
  return /<song[\s>]/i.test(head) && !/openlyrics/i.test(head) && /<(lyrics|title)[\s>]/i.test(head);
}

type Pending = { id: string; pairs: { text: string; chords?: string }[] };

// "|" breaks a line where a slide is too narrow, "||" a slide; "_" holds a chord over a syllable.
const cleanLyric = (line: string) => line.replace(/_/g, "").replace(/\|\|?/g, "\n");

function readLyrics(lyrics: string): SongVerse[] {
  const order: string[] = [];
  const byId = new Map<string, Pending>();
  const take = (id: string) => {
    let pending = byId.get(id);
    if (!pending) {
      pending = { id, pairs: [] };
      byId.set(id, pending);
      order.push(id);
    }
    return pending;
  };
  let header = "V1";
  let chordLine: string | undefined;
  // The numbered lines under one chord line are the same line of verses 1, 2, …
  let lastNumber = 0;
  for (const raw of lyrics.replace(/\r\n?/g, "\n").split("\n")) {
    const first = raw.charAt(0);
    if (first === "[") {
      header = raw.slice(1, raw.indexOf("]") > 0 ? raw.indexOf("]") : undefined).trim() || header;
      chordLine = undefined;
      continue;
    }
    if (first === ".") {
      chordLine = raw.slice(1);
      lastNumber = 0;
      continue;
    }
    if (first === ";" || raw.trim() === "") continue;
    const numbered = /\d/.test(first) && !/\d$/.test(header);
    if (numbered) {
      if (Number(first) <= lastNumber) chordLine = undefined;
      lastNumber = Number(first);
    }
    // Column 0 holds a space, a verse number or nothing special; chords and words align after it.
    const id = numbered ? header + first : header;
    const lyric = numbered || first === " " ? raw.slice(1) : raw;
    const pending = take(id);
    const chords = chordLine;
    for (const piece of cleanLyric(lyric).split("\n")) {
      const text = piece.replace(/\s+/g, " ").trim();
      pending.pairs.push(chords !== undefined ? { text, chords: mergeChordLine(chords, piece) } : { text });
    }
    if (!numbered) chordLine = undefined;
  }
  const verses: SongVerse[] = [];
  for (const id of order) {
    const { lines, chords } = withChords(byId.get(id)?.pairs ?? []);
    if (lines.length === 0) continue;
    const verse: SongVerse = { id, type: sectionOfVerseId(id), lines };
    const number = numberOfVerseId(id);
    if (number !== undefined) verse.number = number;
    if (chords) verse.chords = chords;
    verses.push(verse);
  }
  return verses;
}

export function readOpenSong(text: string): NeutralSong[] {
  const song = findFirst(parseXml(text), "song");
  if (!song) return [];
  const field = (name: string) => present(textOf(findFirst(song, name)));
  const result: NeutralSong = { title: field("title") ?? "", verses: readLyrics(textOf(findFirst(song, "lyrics"))) };
  const authors = [field("author")].filter((name) => name !== undefined);
  if (authors.length > 0) result.authors = authors;
  const copyright = field("copyright");
  if (copyright) result.copyright = copyright;
  const ccli = field("ccli");
  if (ccli) result.ccli = ccli;
  Object.assign(result, splitBookNumber(field("hymn_number")));
  const presentation = field("presentation");
  if (presentation) result.verseOrder = presentation.split(" ");
  return [result];
}
