// Chord lines are kept as ChordPro text, chords in brackets before the
// character they are played on: "[G]Amazing [C]grace". Offsets count UTF-16
// code units of the lyric, as String.slice does, so a measure of
// lyric.slice(0, at) gives the chord's x.
import { parseSectionHeader } from "../lyrics";

/** A chord and the offset in the lyric of the character it stands over; lyric.length is the end of the line. */
export type LineChord = { name: string; at: number };

export type ChordLine = { lyric: string; chords: LineChord[] };

// A bracket pair with something in it; "[]" and a lone "[" are lyric text.
const BRACKET = /\[([^[\]\n]+)\]/gu;

export function parseChordLine(line: string): ChordLine {
  const chords: LineChord[] = [];
  let lyric = "";
  let from = 0;
  for (const match of line.matchAll(BRACKET)) {
    lyric += line.slice(from, match.index);
    chords.push({ name: match[1], at: lyric.length });
    from = match.index + match[0].length;
  }
  lyric += line.slice(from);
  return { lyric, chords };
}

/** The inverse of parseChordLine; chords at one offset keep their order, offsets out of the lyric are clamped to it. */
export function formatChordLine(lyric: string, chords: readonly LineChord[]): string {
  const placed = chords
    .map((chord) => ({ name: chord.name, at: Math.min(Math.max(0, Math.round(chord.at)), lyric.length) }))
    .sort((a, b) => a.at - b.at);
  let line = "";
  let from = 0;
  for (const chord of placed) {
    line += `${lyric.slice(from, chord.at)}[${chord.name}]`;
    from = chord.at;
  }
  return line + lyric.slice(from);
}

export function hasChords(line: string): boolean {
  return parseChordLine(line).chords.length > 0;
}

/** A line that carries chords and no word: an intro or an instrumental bar. */
export function isChordsOnly(line: string): boolean {
  const { lyric, chords } = parseChordLine(line);
  return chords.length > 0 && lyric.trim() === "";
}

/** Renames every chord of a ChordPro line (transposition); the lyric and the offsets stay. */
export function mapChordNames(line: string, rename: (name: string) => string): string {
  const { lyric, chords } = parseChordLine(line);
  if (chords.length === 0) return line;
  return formatChordLine(
    lyric,
    chords.map((chord) => ({ name: rename(chord.name), at: chord.at })),
  );
}

/**
 * Pasted text with brackets, cut line by line into the lyric (brackets out,
 * trimmed as the slide splitter trims) and its chord line, index for index.
 * A line without chords gets "" so that chords[i] always belongs to lines[i],
 * as Slide.chords does. A line of chords only has "" for lyric and keeps its
 * spacing. `plain` is the text for the slide splitter: such a line is left out
 * of it, since an empty line there would end the stanza.
 * A line the splitter reads as a section header ("[Refrain]", "[C]" alone) is
 * a header, not a chord.
 */
export type ChordText = { lines: string[]; chords: string[]; plain: string };

export function splitChordText(text: string): ChordText {
  const lines: string[] = [];
  const chords: string[] = [];
  const plain: string[] = [];
  for (const raw of text.replace(/\r\n?/gu, "\n").split("\n")) {
    // "[Refrain]" or "[C]" alone head a section: the splitter needs them as they are.
    if (parseSectionHeader(raw)) {
      lines.push(raw.trim());
      chords.push("");
      plain.push(raw.trim());
      continue;
    }
    const parsed = parseChordLine(raw);
    if (parsed.chords.length > 0 && parsed.lyric.trim() === "") {
      // Chords only: the spaces between them are the bars, kept.
      lines.push("");
      chords.push(raw.trim());
      continue;
    }
    const start = parsed.lyric.length - parsed.lyric.trimStart().length;
    const lyric = parsed.lyric.trim();
    // A chord over the indent goes on the first letter, one past the words on the end.
    const moved = parsed.chords.map((chord) => ({ name: chord.name, at: Math.min(Math.max(0, chord.at - start), lyric.length) }));
    lines.push(lyric);
    chords.push(moved.length > 0 ? formatChordLine(lyric, moved) : "");
    plain.push(lyric);
  }
  return { lines, chords, plain: plain.join("\n") };
}

/**
 * The chord lines of the slides' lines, looked up by their text in a split
 * paste (the slide splitter reorders and repeats lines, so indexes do not carry
 * over). A line met again with other chords gets them in the order pasted,
 * then the last ones for every later repeat. A slide with no chord gets
 * undefined, so that it carries no `chords` at all.
 */
export function chordsForSlides(slides: readonly (readonly string[])[], split: ChordText): (string[] | undefined)[] {
  const byLyric = new Map<string, string[]>();
  split.lines.forEach((lyric, i) => {
    if (lyric === "" || split.chords[i] === "") return;
    byLyric.set(lyric, [...(byLyric.get(lyric) ?? []), split.chords[i]]);
  });
  const used = new Map<string, number>();
  return slides.map((lines) => {
    const chords = lines.map((line) => {
      const list = byLyric.get(line);
      if (!list) return "";
      const n = used.get(line) ?? 0;
      used.set(line, n + 1);
      return list[Math.min(n, list.length - 1)];
    });
    return chords.some((line) => line !== "") ? chords : undefined;
  });
}
