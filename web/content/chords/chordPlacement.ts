// Where each chord of a line is drawn over its lyric. Widths come from the
// caller (canvas or DOM on the page, a fixed advance in tests), so this stays
// free of fonts.
import type { LineChord } from "./chordLine";

/** The width in px of a text in the font it is drawn in. */
export type Measure = (text: string) => number;

export type PlaceOptions = {
  /** Chord names are often in another weight or size than the lyric; the lyric's measure otherwise. */
  measureChord?: Measure;
  /** The least room in px between one chord's end and the next chord; a space of the lyric otherwise. */
  spacing?: number;
};

/**
 * A run of the lyric from offset `from`, drawn at x; `cut` when a gap opened
 * inside a word just before it, for a renderer that draws a dash there.
 */
export type LyricSegment = { text: string; from: number; x: number; cut: boolean };

export type PlacedChord = { name: string; x: number; width: number };

/** `width` is the line's extent with its gaps, lyric or chord whichever ends last. */
export type ChordPlacement = { segments: LyricSegment[]; chords: PlacedChord[]; width: number };

const WORD_CHAR = /[\p{L}\p{N}'’-]/u;

/**
 * Each chord goes over the character at its offset; one that would start
 * before the previous chord's end plus `spacing` moves right, and the lyric is
 * pushed by as much from that character on. So the chord's left edge and its
 * syllable's stay together, which the band reads by.
 */
export function placeChords(
  lyric: string,
  chords: readonly LineChord[],
  measure: Measure,
  options: PlaceOptions = {},
): ChordPlacement {
  const measureChord = options.measureChord ?? measure;
  const spacing = options.spacing ?? measure(" ");
  const sorted = chords
    .map((chord) => ({ name: chord.name, at: Math.min(Math.max(0, chord.at), lyric.length) }))
    .sort((a, b) => a.at - b.at);

  // Where the lyric is cut, and how far everything from there on is pushed.
  const cuts: { at: number; shift: number }[] = [];
  const placed: PlacedChord[] = [];
  let shift = 0;
  let free = -Infinity;
  for (const chord of sorted) {
    const natural = measure(lyric.slice(0, chord.at)) + shift;
    if (natural < free) {
      shift += free - natural;
      const last = cuts[cuts.length - 1];
      if (last && last.at === chord.at) last.shift = shift;
      else cuts.push({ at: chord.at, shift });
    }
    const x = Math.max(natural, free);
    const width = measureChord(chord.name);
    placed.push({ name: chord.name, x, width });
    free = x + width + spacing;
  }

  const segments: LyricSegment[] = [];
  let from = 0;
  let pushed = 0;
  for (const cut of [...cuts, { at: lyric.length, shift }]) {
    const text = lyric.slice(from, cut.at);
    if (text !== "") {
      const inWord = from > 0 && WORD_CHAR.test(lyric.charAt(from - 1)) && WORD_CHAR.test(lyric.charAt(from));
      segments.push({ text, from, x: measure(lyric.slice(0, from)) + pushed, cut: inWord });
    }
    from = cut.at;
    pushed = cut.shift;
  }

  const lyricEnd = measure(lyric) + shift;
  const chordEnd = placed.reduce((end, chord) => Math.max(end, chord.x + chord.width), 0);
  return { segments, chords: placed, width: Math.max(lyricEnd, chordEnd) };
}
