// Lines with chords, as every reader hands them on: the text without chords, and
// beside it the same line with the chords inline in brackets.

export type ChordedLines = { lines: string[]; chords?: string[] };

/** Collects one verse's text and chords piece by piece, line by line. */
export class LineCollector {
  private text = "";
  private chorded = "";
  private hasChord = false;
  private readonly lines: string[] = [];
  private readonly chords: string[] = [];

  addText(piece: string): void {
    this.text += piece;
    this.chorded += piece;
  }

  addChord(name: string): void {
    if (name === "") return;
    this.chorded += `[${name}]`;
    this.hasChord = true;
  }

  breakLine(): void {
    const text = tidy(this.text);
    if (text !== "") {
      this.lines.push(text);
      this.chords.push(tidy(this.chorded));
    }
    this.text = "";
    this.chorded = "";
  }

  finish(): ChordedLines {
    this.breakLine();
    return this.hasChord ? { lines: this.lines, chords: this.chords } : { lines: this.lines };
  }
}

const tidy = (line: string) => line.replace(/\s+/g, " ").trim();

const INLINE_CHORD = /\[([^\]]*)\]/g;

/** A ChordPro line: "[G]Amazing [C]grace" gives the text "Amazing grace". */
export function splitInlineChords(line: string): { text: string; chords?: string } {
  if (!line.includes("[")) return { text: tidy(line) };
  const text = tidy(line.replace(INLINE_CHORD, ""));
  return { text, chords: tidy(line) };
}

/** Joins a line of chords written above a lyric line, each chord where its column falls. */
export function mergeChordLine(chordLine: string, lyric: string): string {
  const marks: { at: number; name: string }[] = [];
  for (const match of chordLine.matchAll(/\S+/g)) marks.push({ at: match.index ?? 0, name: match[0] });
  let out = "";
  let from = 0;
  for (const { at, name } of marks) {
    const to = Math.max(from, Math.min(at, lyric.length));
    out += lyric.slice(from, to) + `[${name}]`;
    from = to;
  }
  return tidy(out + lyric.slice(from));
}

/** Lines plus their chord lines; the chords are kept only when one line has any. */
export function withChords(pairs: readonly { text: string; chords?: string }[]): ChordedLines {
  const kept = pairs.filter((pair) => pair.text !== "");
  const lines = kept.map((pair) => pair.text);
  if (!kept.some((pair) => pair.chords !== undefined)) return { lines };
  return { lines, chords: kept.map((pair) => pair.chords ?? pair.text) };
}
