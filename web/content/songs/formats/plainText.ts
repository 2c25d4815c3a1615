// A plain text file: the title is the file's name, the words are cut as pasted
// lyrics are (section headers, repeated blocks as chorus).
import { splitLyrics } from "../../lyrics";
import { versesFromBlocks } from "./textBlocks";
import type { NeutralSong } from "../song";

export function readPlainText(text: string, fileName: string): NeutralSong[] {
  // One slide per section here; toItem cuts long ones.
  const split = splitLyrics(text, { maxLines: Infinity, mode: "song" });
  const { verses, verseOrder } = versesFromBlocks(split.slides.map((slide) => ({ header: slide.label, lines: slide.lines })));
  return [{ title: titleFromFileName(fileName), verses, verseOrder }];
}

/** "02 - Grâce infinie.txt" → "Grâce infinie". */
export function titleFromFileName(fileName: string): string {
  const base = fileName.slice(fileName.lastIndexOf("/") + 1).replace(/\.[^.]*$/, "");
  return base.replace(/^\d+\s*[-_.]\s*/, "").replace(/_/g, " ").trim() || base;
}
