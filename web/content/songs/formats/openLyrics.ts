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

/** The lines of a verse's blocks whose language (the block's own, else its element's) passes. */
function collectIn(nodes: readonly XmlNode[], keep: (lang: string | undefined) => boolean) {
  const collector = new LineCollector();
  for (const node of nodes) {
    for (const lines of childElements(node, "lines")) {
      if (!keep(lines.attrs.lang ?? node.attrs.lang)) continue;
      collectLines(lines, collector);
      collector.breakLine();
    }
  }
  return collector.finish();
}

/**
 * One verse from its elements, one per language or one with a block of lines
 * per language: the first language gives its lines, the second its translation;
 * a verse written in one of them only keeps it alone.
 */
function readVerse(nodes: readonly XmlNode[], index: number, languages: readonly string[]): SongVerse | undefined {
  const id = nodes[0].attrs.name?.trim() || `v${index + 1}`;
  const [first, second] = languages;
  let { lines, chords } = collectIn(nodes, (lang) => lang === undefined || lang === first);
  let translation = second === undefined ? [] : collectIn(nodes, (lang) => lang === second).lines;
  let alone: string | undefined;
  if (lines.length === 0) {
    if (translation.length === 0) return undefined;
    ({ lines, chords } = collectIn(nodes, (lang) => lang === second));
    translation = [];
    alone = second;
  }
  const verse: SongVerse = { id, type: sectionOfVerseId(id), lines };
  if (alone) verse.lang = alone;
  const number = numberOfVerseId(id);
  if (number !== undefined) verse.number = number;
  if (chords) verse.chords = chords;
  if (translation.length > 0) verse.translation = translation;
  return verse;
}

/** The languages of a song in the order its lyrics first name them; the first two count. */
function lyricsLanguages(verseNodes: readonly XmlNode[]): string[] {
  const seen: string[] = [];
  const note = (lang: string | undefined) => {
    if (lang && !seen.includes(lang)) seen.push(lang);
  };
  for (const node of verseNodes) {
    note(node.attrs.lang);
    for (const lines of childElements(node, "lines")) note(lines.attrs.lang);
  }
  return seen.slice(0, 2);
}

export function readOpenLyrics(text: string): NeutralSong[] {
  const root = parseXml(text);
  const song = findFirst(root, "song");
  if (!song) return [];
  const properties = findFirst(song, "properties") ?? song;
  const lyrics = findFirst(song, "lyrics");
  // A song written in several languages holds each verse once per language, or
  // a block of lines per language: the first is the song's, the second its translation.
  const verseNodes = lyrics ? childElements(lyrics, "verse") : [];
  const languages = lyricsLanguages(verseNodes);
  const groups: XmlNode[][] = [];
  for (const node of verseNodes) {
    const name = node.attrs.name?.trim();
    // Elements without a name, or a third language, stand alone or are left out.
    if (node.attrs.lang && !languages.includes(node.attrs.lang)) continue;
    const group = name ? groups.find((held) => held[0].attrs.name?.trim() === name && !held.some((other) => (other.attrs.lang ?? "") === (node.attrs.lang ?? ""))) : undefined;
    if (group) group.push(node);
    else groups.push([node]);
  }
  const verses = groups.map((group, index) => readVerse(group, index, languages)).filter((verse): verse is SongVerse => verse !== undefined);
  const titles = findAll(properties, "title").map((title) => present(textOf(title))).filter((title) => title !== undefined);
  const authors = findAll(properties, "author").map((author) => present(textOf(author))).filter((name) => name !== undefined);
  const book = findFirst(properties, "songbook");
  const order = present(textOf(findFirst(properties, "verseorder")));
  const result: NeutralSong = { title: titles[0] ?? "", verses };
  if (languages.length === 2 && verses.some((verse) => verse.translation)) result.languages = [languages[0], languages[1]];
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
