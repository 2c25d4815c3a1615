// OpenLyrics 0.8 and 0.9: several titles (the first is the song's), authors,
// songbooks, verses named "v1", "c", "b" with <br/> line breaks, chords and
// comments inside the lines, and a verse order.
import { LineCollector } from "./chordLines";
import { childElements, findAll, findFirst, parseXml, textOf, type XmlNode } from "./xmlTree";
import { numberOfVerseId, present, sectionOfVerseId, type NeutralSong, type SongVerse } from "../song";

export function isOpenLyrics(head: string): boolean {
  return /<song[\s>]/i.test(head) && (/openlyrics/i.test(head) || /<verse\s+name=/i.test(head));
}

// 0.9 writes a chord as root, structure and bass.
const Structures: Readonly<Record<string, string>> = { maj: "", major: "", min: "m", minor: "m", dom7: "7" };

function chordName(attrs: Record<string, string>): string {
  if (attrs.name) return attrs.name;
  if (!attrs.root) return "";
  const structure = attrs.structure ?? "";
  const name = attrs.root + (Structures[structure] ?? structure);
  return attrs.bass ? `${name}/${attrs.bass}` : name;
}

function collectLines(node: XmlNode, into: LineCollector): void {
  for (const child of node.children) {
    if (typeof child === "string") {
      // Line ends in the markup are layout; only <br/> breaks a line.
      into.addText(child.replace(/\s+/g, " "));
      continue;
    }
    if (child.name === "br") into.breakLine();
    else if (child.name === "line") {
      // Older files give each line an element of its own.
      collectLines(child, into);
      into.breakLine();
    }
    else if (child.name === "chord") {
      into.addChord(chordName(child.attrs));
      collectLines(child, into);
    } else if (child.name !== "comment") collectLines(child, into);
  }
}

function readVerse(node: XmlNode, index: number): SongVerse | undefined {
  const id = node.attrs.name?.trim() || `v${index + 1}`;
  const collector = new LineCollector();
  for (const lines of childElements(node, "lines")) {
    collectLines(lines, collector);
    collector.breakLine();
  }
  const { lines, chords } = collector.finish();
  if (lines.length === 0) return undefined;
  const verse: SongVerse = { id, type: sectionOfVerseId(id), lines };
  const number = numberOfVerseId(id);
  if (number !== undefined) verse.number = number;
  if (chords) verse.chords = chords;
  return verse;
}

export function readOpenLyrics(text: string): NeutralSong[] {
  const root = parseXml(text);
  const song = findFirst(root, "song");
  if (!song) return [];
  const properties = findFirst(song, "properties") ?? song;
  const lyrics = findFirst(song, "lyrics");
  // A song written in several languages holds each verse once per language: the first language is the song's.
  const verseNodes = lyrics ? childElements(lyrics, "verse") : [];
  const lang = verseNodes.find((node) => node.attrs.lang)?.attrs.lang;
  const verses = verseNodes
    .filter((node) => !node.attrs.lang || node.attrs.lang === lang)
    .map(readVerse)
    .filter((verse): verse is SongVerse => verse !== undefined);
  const titles = findAll(properties, "title").map((title) => present(textOf(title))).filter((title) => title !== undefined);
  const authors = findAll(properties, "author").map((author) => present(textOf(author))).filter((name) => name !== undefined);
  const book = findFirst(properties, "songbook");
  const order = present(textOf(findFirst(properties, "verseorder")));
  const result: NeutralSong = { title: titles[0] ?? "", verses };
  if (authors.length > 0) result.authors = [...new Set(authors)];
  const copyright = present(textOf(findFirst(properties, "copyright")));
  if (copyright) result.copyright = copyright;
  const ccli = present(textOf(findFirst(properties, "cclino")));
  if (ccli) result.ccli = ccli;
  const key = present(textOf(findFirst(properties, "key")));
  if (key) result.key = key;
  if (book && present(book.attrs.name)) {
    result.book = present(book.attrs.name);
    const entry = present(book.attrs.entry);
    if (entry) result.number = entry;
  }
  if (order) result.verseOrder = order.split(" ");
  return [result];
}
