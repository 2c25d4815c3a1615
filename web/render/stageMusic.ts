// What the musicians' stage layout reads off the live state: the slide's
// lines with their chords as the band plays them, the song's order as short
// tags, and the key.
import { parseChordLine, type LineChord } from "../content/chords/chordLine";
import { songKeyName, transposeChordLines, type Transposition } from "../content/chords/transpose";
import type { SectionKind, Slide } from "../content/model";
import { bandKeyLine } from "../live/bandMusic";
import type { LiveState } from "../live/state";

/** One lyric line and the chords over it; a line of chords only has "" for lyric. */
export type StageChordLine = { lyric: string; chords: LineChord[] };

/** The band's reading of the item on air; a song without music data is read as written. */
export function stageTransposition(state: Pick<LiveState, "item" | "chordNotation">): Transposition {
  const music = state.item?.music;
  return {
    semitones: music?.transpose ?? 0,
    capo: music?.capo ?? 0,
    ...(music?.key ? { key: music.key } : {}),
    ...(state.chordNotation ? { notation: state.chordNotation } : {}),
  };
}

// The slide alone may not hold the song's first chord; the written key stands for the song.
function songLines(slide: Slide, transposition: Transposition): string[] {
  return transposition.key ? [`[${transposition.key}]`] : (slide.chords ?? []);
}

/**
 * The slide's lines with their chords transposed, or null when the slide has
 * none. A chord line whose words are not the slide's line (edited since) is
 * dropped rather than put over the wrong words.
 */
export function stageChordLines(slide: Slide | null, transposition: Transposition): StageChordLine[] | null {
  if (!slide?.chords || !slide.chords.some((line) => line !== "")) return null;
  const moved = transposeChordLines(slide.chords, transposition, songLines(slide, transposition));
  return slide.text.lines.map((line, i) => {
    const parsed = parseChordLine(moved[i] ?? "");
    if (parsed.chords.length === 0) return { lyric: line, chords: [] };
    if (parsed.lyric.trim() !== line.trim()) return { lyric: line, chords: [] };
    return parsed;
  });
}

/** "Tonalité : A · Capo 2 (formes : G)", or null for a song with no key to tell. */
export function stageKeyText(slide: Slide | null, transposition: Transposition): string | null {
  const key = transposition.key ?? songKeyName(slide?.chords ?? []);
  if (!key) return null;
  return bandKeyLine({ key, transpose: transposition.semitones, capo: transposition.capo ?? 0 }, transposition.notation) || null;
}

const SectionTags: Partial<Record<SectionKind, string>> = {
  verse: "C",
  chorus: "R",
  prechorus: "PR",
  bridge: "P",
  tag: "T",
  intro: "I",
  outro: "F",
};

const ChunkMark = /\s*\((\d+)\/\d+\)$/u;

/**
 * A short tag read from across a stage: "Couplet 2" → "C2", "Refrain" → "R",
 * "Pont (2/3)" → "P·2" (the second slide of a long section); a label of
 * another kind keeps its initials.
 */
export function sectionTag(label: string, section: SectionKind): string {
  const chunk = ChunkMark.exec(label);
  const bare = label.replace(ChunkMark, "").trim();
  const number = /\s(\d+)$/u.exec(bare)?.[1] ?? "";
  const base =
    SectionTags[section] ??
    bare
      .split(/\s+/u)
      .filter((word) => /^\p{L}/u.test(word))
      .map((word) => word.charAt(0).toUpperCase())
      .join("")
      .slice(0, 3);
  return `${base}${number}${chunk ? `·${chunk[1]}` : ""}`;
}
