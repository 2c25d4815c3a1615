// A chord line cut into the runs the stage draws: each chord stands on top of
// the lyric piece that starts at its offset, and a piece is drawn at least as
// wide as its chord, so a long chord pushes the lyric after it instead of
// running into the next chord. No measuring: the browser's layout does it.
import type { LineChord } from "./chordLine";

/** Lyric from offset `at`, with the chords played on its first character (often none). */
export type ChordPiece = { at: number; text: string; chords: string[] };

/**
 * A word with its chords, never wrapped inside; or white space, where the line
 * may wrap. A space that carries a chord is drawn as a piece too (an intro bar).
 */
export type ChordRun = { kind: "word"; pieces: ChordPiece[] } | { kind: "space"; piece: ChordPiece };

const RUN = /\s+|\S+/gu;

export function cutChordLine(lyric: string, chords: readonly LineChord[]): ChordRun[] {
  // Offsets out of the lyric are clamped to it; chords on one offset keep their order.
  const byOffset = new Map<number, string[]>();
  for (const chord of chords) {
    const at = Math.min(Math.max(0, Math.round(chord.at)), lyric.length);
    byOffset.set(at, [...(byOffset.get(at) ?? []), chord.name]);
  }
  const cuts = [...byOffset.keys()].sort((a, b) => a - b);
  const chordsAt = (at: number) => byOffset.get(at) ?? [];

  const runs: ChordRun[] = [];
  for (const match of lyric.matchAll(RUN)) {
    const start = match.index;
    const end = start + match[0].length;
    const inside = cuts.filter((at) => at > start && at < end);
    const bounds = [start, ...inside, end];
    const pieces = bounds.slice(0, -1).map((at, i) => ({ at, text: lyric.slice(at, bounds[i + 1]), chords: chordsAt(at) }));
    if (/\s/u.test(match[0])) for (const piece of pieces) runs.push({ kind: "space", piece });
    else runs.push({ kind: "word", pieces });
  }

  // Past the last character: after the last word, or alone on a line of no words.
  const after = chordsAt(lyric.length);
  if (after.length > 0) {
    const last = runs[runs.length - 1];
    const piece = { at: lyric.length, text: "", chords: after };
    if (last?.kind === "word") last.pieces.push(piece);
    else runs.push({ kind: "word", pieces: [piece] });
  }
  return runs;
}
