// SongBeamer .sng: "#Key=value" header lines, then "---" between verses and
// "--" between the slides of one verse; a verse's first line may name it.
import { versesFromBlocks, type TextBlock } from "./textBlocks";
import { present, splitAuthors, splitBookNumber, type NeutralSong } from "../song";

export function isSongBeamer(text: string): boolean {
  return /^\s*#(Title|LangCount|Songbook|Author|Editor|Version)=/im.test(text.slice(0, 2000));
}

export function readSongBeamer(text: string): NeutralSong[] {
  const header: Record<string, string> = {};
  const lines = text.replace(/\r\n?/g, "\n").split("\n");
  let at = 0;
  for (; at < lines.length; at++) {
    const match = /^#([^=]+)=(.*)$/.exec(lines[at]);
    if (!match) break;
    header[match[1].trim().toLowerCase()] = match[2].trim();
  }
  const blocks: TextBlock[] = [];
  let current: string[] | undefined;
  for (const line of lines.slice(at)) {
    if (line.trim() === "---") {
      current = undefined;
      continue;
    }
    if (line.trim() === "--") continue;
    if (!current) {
      current = [];
      blocks.push({ lines: current });
    }
    current.push(line);
  }
  const { verses, verseOrder } = versesFromBlocks(blocks);
  const song: NeutralSong = { title: present(header.title) ?? "", verses, verseOrder };
  const authors = [...splitAuthors(header.author), ...splitAuthors(header.melody)].filter((name, i, all) => all.indexOf(name) === i);
  if (authors.length > 0) song.authors = authors;
  const copyright = present(header["(c)"]);
  if (copyright) song.copyright = copyright;
  const ccli = present(header.ccli);
  if (ccli) song.ccli = ccli;
  return [{ ...song, ...splitBookNumber(header.songbook) }];
}
