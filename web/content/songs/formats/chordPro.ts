// ChordPro: {title}/{t}, {subtitle}/{st}, {artist}, {composer}, {lyricist},
// {copyright}, {ccli}, {key}, environments for chorus, verse and bridge, {comment}
// headers, {chorus} to sing the chorus again, inline [G] chords.
import { splitInlineChords, withChords } from "./chordLines";
import { parseSectionHeader } from "../../lyrics";
import { present, verseIdOf, type NeutralSong, type SongVerse } from "../song";
import type { SongSection } from "../../model";

const DIRECTIVE = /^\{\s*([A-Za-z_-]+)\s*(?:[:\s]\s*(.*?))?\s*\}$/;

export function isChordPro(head: string): boolean {
  return /^\s*\{\s*(title|t|soc|start_of_chorus|sov|start_of_verse|subtitle|st)\s*[:}\s]/im.test(head);
}

// Environment starts and ends, by every spelling ChordPro allows.
const Starts: Readonly<Record<string, SongSection>> = {
  start_of_chorus: "chorus",
  soc: "chorus",
  start_of_verse: "verse",
  sov: "verse",
  start_of_bridge: "bridge",
  sob: "bridge",
};
const Ends = new Set(["end_of_chorus", "eoc", "end_of_verse", "eov", "end_of_bridge", "eob"]);

type Block = { type: SongSection; number?: number; pairs: { text: string; chords?: string }[] };

export function readChordPro(text: string): NeutralSong[] {
  const song: NeutralSong = { title: "", verses: [] };
  const authors: string[] = [];
  const order: string[] = [];
  const counters = new Map<SongSection, number>();
  let block: Block | undefined;
  let inEnvironment = false;

  const close = () => {
    if (!block) return;
    const { lines, chords } = withChords(block.pairs);
    if (lines.length > 0) {
      const count = (counters.get(block.type) ?? 0) + 1;
      counters.set(block.type, count);
      // Verses are numbered by position; other sections only when they come more than once.
      const number = block.number ?? (block.type === "verse" || count > 1 ? count : undefined);
      const id = verseIdOf(block.type, number);
      const verse: SongVerse = { id, type: block.type, lines };
      if (number !== undefined) verse.number = number;
      if (chords) verse.chords = chords;
      song.verses.push(verse);
      order.push(id);
    }
    block = undefined;
  };
  const open = (type: SongSection, number?: number) => {
    close();
    block = { type, number, pairs: [] };
  };

  for (const raw of text.replace(/\r\n?/g, "\n").split("\n")) {
    const line = raw.trim();
    if (line.startsWith("#")) continue;
    const directive = DIRECTIVE.exec(line);
    if (directive) {
      const name = directive[1].toLowerCase();
      const value = present(directive[2]);
      if (name === "title" || name === "t") song.title ||= value ?? "";
      else if (["subtitle", "st", "artist", "composer", "lyricist"].includes(name)) {
        if (value) authors.push(value);
      } else if (name === "copyright") song.copyright = value;
      else if (name === "ccli") song.ccli = value;
      else if (name === "key") song.key = value;
      else if (Starts[name]) {
        const header = value ? parseSectionHeader(value) : undefined;
        open(Starts[name], header?.number);
        inEnvironment = true;
      } else if (Ends.has(name)) {
        close();
        inEnvironment = false;
      } else if (name === "chorus") {
        close();
        const chorus = [...song.verses].reverse().find((verse) => verse.type === "chorus");
        if (chorus) order.push(chorus.id);
      } else if (["comment", "c", "ci", "comment_italic", "cb", "comment_box"].includes(name) && value && !inEnvironment) {
        // A comment that names a section starts it; other comments are for the musicians.
        const header = parseSectionHeader(value);
        if (header && !header.rest) open(header.section, header.number);
      }
      continue;
    }
    if (line === "") {
      // A header's blank line before its words does not end it.
      if (!inEnvironment && block && block.pairs.length > 0) close();
      continue;
    }
    if (!block) open("verse");
    block?.pairs.push(splitInlineChords(line));
  }
  close();
  if (authors.length > 0) song.authors = authors;
  song.verseOrder = order;
  return [song];
}
