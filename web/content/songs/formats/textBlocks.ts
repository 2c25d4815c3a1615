// Verses from blocks of text whose first line may name the section ("Verse 1",
// "Chorus", "Refrain", "Pont"): the readers of text-based formats share it.
import { parseSectionHeader, toBlocks } from "../../lyrics";
import type { SongSection } from "../../model";
import { verseIdOf, type SongVerse } from "../song";

export type TextBlock = { header?: string; lines: string[] };

export type BlockVerses = { verses: SongVerse[]; verseOrder: string[] };

/** Blank-line separated blocks of a text, lines trimmed, whatever its line ends. */
export function textBlocks(text: string): string[][] {
  return toBlocks(text.replace(/\r\n?/g, "\n"));
}

/**
 * A block named like an earlier one with the same words is that verse sung
 * again; a block without a name is the next verse. A block's own header wins
 * over its first line.
 */
export function versesFromBlocks(blocks: readonly TextBlock[]): BlockVerses {
  const verses: SongVerse[] = [];
  const verseOrder: string[] = [];
  let verseCount = 0;
  for (const block of blocks) {
    let lines = block.lines.map((line) => line.trim()).filter((line) => line !== "");
    let heading = block.header !== undefined ? parseSectionHeader(block.header) : undefined;
    if (!heading && lines.length > 0) {
      const first = parseSectionHeader(lines[0]);
      if (first && !first.rest) {
        heading = first;
        lines = lines.slice(1);
      }
    }
    const type: SongSection = heading?.section ?? "verse";
    let number = heading?.number;
    if (type === "verse") {
      number ??= verseCount + 1;
      verseCount = Math.max(verseCount, number);
    }
    const id = verseIdOf(type, number);
    const earlier = verses.find((verse) => verse.id === id || verse.id.startsWith(`${id}.`));
    if (lines.length === 0) {
      // A header alone repeats what was sung under it before.
      if (earlier) verseOrder.push(earlier.id);
      continue;
    }
    const same = verses.find((verse) => (verse.id === id || verse.id.startsWith(`${id}.`)) && verse.lines.join("\n") === lines.join("\n"));
    if (same) {
      verseOrder.push(same.id);
      continue;
    }
    // The same name over other words is another verse of that name.
    const ownId = earlier ? `${id}.${verses.filter((verse) => verse.id === id || verse.id.startsWith(`${id}.`)).length + 1}` : id;
    const verse: SongVerse = { id: ownId, type, lines };
    if (number !== undefined) verse.number = number;
    verses.push(verse);
    verseOrder.push(ownId);
  }
  return { verses, verseOrder };
}
