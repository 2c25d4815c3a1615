// A neutral song as one library item: slides in the song's verse order, each
// verse's section and French label as pasted lyrics give them, long verses cut
// as pasted lyrics are, chords beside the text for the musicians.
import { chunkLines } from "../lyrics";
import { newId, SectionLabels, type Item, type Slide, type SongFacts } from "../model";
import type { NeutralSong, SongVerse } from "./song";

// As many lines as a pasted song's slide holds.
const LINES_PER_SLIDE = 4;

const sameId = (a: string, b: string) => a.trim().toLowerCase() === b.trim().toLowerCase();

/** The verses in singing order: an order naming an unknown verse skips it; no order (or none known) is file order. */
export function versesInOrder(song: Pick<NeutralSong, "verses" | "verseOrder">): SongVerse[] {
  const ordered = (song.verseOrder ?? [])
    .map((id) => song.verses.find((verse) => sameId(verse.id, id)))
    .filter((verse): verse is SongVerse => verse !== undefined);
  return ordered.length > 0 ? ordered : song.verses;
}

function labelOf(verse: SongVerse, verseNumbers: Map<SongVerse, number>): string {
  const name = SectionLabels[verse.type];
  if (verse.type === "verse") return `${name} ${verse.number ?? verseNumbers.get(verse)}`;
  return verse.number !== undefined ? `${name} ${verse.number}` : name;
}

/** A translation over the slides of its verse: cut as the verse when it has as many lines, else in even pieces. */
function translationChunks(translation: string[], chunks: string[][]): string[][] {
  if (chunks.length === 1) return [translation];
  const total = chunks.reduce((sum, chunk) => sum + chunk.length, 0);
  if (total === translation.length) {
    let at = 0;
    return chunks.map((chunk) => translation.slice(at, (at += chunk.length)));
  }
  const size = Math.ceil(translation.length / chunks.length);
  return chunks.map((_, i) => translation.slice(i * size, (i + 1) * size));
}

function facts(song: NeutralSong, source: string): SongFacts {
  const out: SongFacts = { source };
  if (song.authors && song.authors.length > 0) out.authors = song.authors;
  if (song.copyright) out.copyright = song.copyright;
  if (song.ccli) out.ccli = song.ccli;
  if (song.book) out.book = song.book;
  if (song.number) out.number = song.number;
  if (song.key) out.key = song.key;
  if (song.verseOrder && song.verseOrder.length > 0) out.verseOrder = song.verseOrder;
  return out;
}

export function toItem(song: NeutralSong, source: string, now = Date.now()): Item {
  // Verses without a number are counted in file order.
  const verseNumbers = new Map<SongVerse, number>();
  let count = 0;
  for (const verse of song.verses) if (verse.type === "verse") verseNumbers.set(verse, verse.number ?? ++count);

  const slides: Slide[] = [];
  for (const verse of versesInOrder(song)) {
    const label = labelOf(verse, verseNumbers);
    const chunks = chunkLines(verse.lines, LINES_PER_SLIDE);
    // Chords cut like their lines: the same count gives the same pieces.
    const chordChunks = verse.chords?.length === verse.lines.length ? chunkLines(verse.chords, LINES_PER_SLIDE) : undefined;
    const translated = song.languages && verse.translation ? translationChunks(verse.translation, chunks) : undefined;
    chunks.forEach((lines, i) => {
      const slide: Slide = {
        id: newId(),
        kind: "song",
        section: verse.type,
        label: chunks.length > 1 ? `${label} (${i + 1}/${chunks.length})` : label,
        text: song.languages ? { lines, lang: verse.lang ?? song.languages[0] } : { lines },
      };
      if (chordChunks) slide.chords = chordChunks[i];
      const second = translated?.[i];
      if (second && second.length > 0) slide.secondary = { lines: second, lang: song.languages![1] };
      slides.push(slide);
    });
  }
  const item: Item = { id: newId(), kind: "song", title: song.title, slides, song: facts(song, source), createdAt: now, updatedAt: now };
  if (song.languages && slides.some((slide) => slide.secondary)) item.languages = song.languages;
  return item;
}
