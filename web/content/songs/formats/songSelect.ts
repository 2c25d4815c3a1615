// SongSelect downloads: the text file (title, named sections, then the CCLI
// lines) and the older .usr file (INI-like, fields and words split by "/t",
// lines by "/n").
import { textBlocks, versesFromBlocks } from "./textBlocks";
import { present, splitAuthors, type NeutralSong } from "../song";

const CCLI_SONG = /^CCLI[- ](?:Song|Lied|Canci[oó]n|Chant)(?:nummer)?\s*(?:#|Nr\.?|n°)?\s*(\d+)/i;
const TRAILER_NOISE = /^(CCLI[- ]Li[cz]en[sc]e?|For use solely|Nur zur Verwendung|Note:|Pour utilisation)/i;

export function isSongSelectText(text: string): boolean {
  return text.split(/\r?\n/).some((line) => CCLI_SONG.test(line.trim()));
}

export function readSongSelectText(text: string): NeutralSong[] {
  const blocks = textBlocks(text);
  const song: NeutralSong = { title: "", verses: [] };
  if (blocks.length > 0 && blocks[0].length === 1) song.title = blocks.shift()?.[0] ?? "";
  const body: string[][] = [];
  let trailer: string[] | undefined;
  for (const block of blocks) {
    const at = block.findIndex((line) => CCLI_SONG.test(line));
    if (trailer) trailer.push(...block);
    else if (at >= 0) {
      if (at > 0) body.push(block.slice(0, at));
      trailer = block.slice(at);
    } else body.push(block);
  }
  const { verses, verseOrder } = versesFromBlocks(body.map((lines) => ({ lines })));
  song.verses = verses;
  song.verseOrder = verseOrder;
  for (const line of trailer ?? []) {
    const ccli = CCLI_SONG.exec(line);
    if (ccli) song.ccli = ccli[1];
    else if (/^(©|\(c\)|copyright)/i.test(line) || /public domain|domaine public/i.test(line)) song.copyright ??= line.replace(/^(©|\(c\)|copyright)\s*/i, "");
    else if (!TRAILER_NOISE.test(line) && !song.authors) song.authors = splitAuthors(line);
  }
  return [song];
}

export function isUsr(text: string): boolean {
  return /^\s*\[File\]/i.test(text) && /SongSelect/i.test(text.slice(0, 400));
}

export function readUsr(text: string): NeutralSong[] {
  const songs: NeutralSong[] = [];
  let fields: Record<string, string> | undefined;
  let sectionNumber: string | undefined;
  const flush = () => {
    if (!fields) return;
    const names = (fields.fields ?? "").split("/t");
    const words = (fields.words ?? "").split("/t");
    const { verses, verseOrder } = versesFromBlocks(
      words.map((text, i) => ({ header: names[i]?.trim() || undefined, lines: text.split("/n") })),
    );
    const song: NeutralSong = { title: present(fields.title) ?? "", verses, verseOrder };
    const authors = splitAuthors(fields.author);
    if (authors.length > 0) song.authors = authors;
    const copyright = present(fields.copyright);
    if (copyright) song.copyright = copyright;
    if (sectionNumber) song.ccli = sectionNumber;
    songs.push(song);
    fields = undefined;
  };
  for (const raw of text.replace(/\r\n?/g, "\n").split("\n")) {
    const line = raw.trim();
    const section = /^\[(.*)\]$/.exec(line);
    if (section) {
      flush();
      // "[S A22025]" names the song by its CCLI number.
      const song = /^S\s+\D*(\d+)/i.exec(section[1]);
      if (song) {
        fields = {};
        sectionNumber = song[1];
      }
      continue;
    }
    const eq = line.indexOf("=");
    if (fields && eq > 0) fields[line.slice(0, eq).trim().toLowerCase()] = line.slice(eq + 1);
  }
  flush();
  return songs;
}
