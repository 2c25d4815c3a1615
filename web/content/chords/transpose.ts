// Chord names read in English (A–G) or French (Do–Si) notation, transposed
// with the spelling of the key they land in, written in either notation.
import { mapChordNames, parseChordLine } from "./chordLine";

export type Notation = "en" | "fr";

/** A note as written: its letter (0 = C … 6 = B) and −1 flat, 0, +1 sharp. */
export type Note = { letter: number; accidental: -1 | 0 | 1 };

/** The suffix (m7, sus4, add9, …) is kept as written; only the notes move. */
export type Chord = { root: Note; suffix: string; bass?: Note };

const LETTERS = ["C", "D", "E", "F", "G", "A", "B"];
const FRENCH = ["Do", "Ré", "Mi", "Fa", "Sol", "La", "Si"];
const NATURAL_PITCH = [0, 2, 4, 5, 7, 9, 11];

// Any case, accent optional: "Ré", "Re", "RÉ", "ré".
const FRENCH_ROOTS: ReadonlyArray<readonly [RegExp, number]> = [
  [/^sol/iu, 4],
  [/^do/iu, 0],
  [/^r[eé]/iu, 1],
  [/^mi/iu, 2],
  [/^fa/iu, 3],
  [/^la/iu, 5],
  [/^si/iu, 6],
];

// What may follow a root for the text to be a chord: "[Bridge]" or "[Refrain]" are not.
const SUFFIX =
  /^(?:maj|min|m|M|Δ|dim|°|o|ø|aug|\+|sus|add|alt|no|omit|[-#b♯♭]|\d+|\(|\)|,|\/(?=\d))*$/u;

function accidentalOf(text: string): [-1 | 0 | 1, number] {
  const sign = text.charAt(0);
  if (sign === "#" || sign === "♯") return [1, 1];
  if (sign === "b" || sign === "♭") return [-1, 1];
  return [0, 0];
}

/** A note at the start of `text`, with how much of it it took. */
function readNote(text: string, french: boolean): [Note, number] | undefined {
  let letter: number | undefined;
  let length = 0;
  if (french) {
    for (const [pattern, index] of FRENCH_ROOTS) {
      const match = pattern.exec(text);
      if (match) {
        letter = index;
        length = match[0].length;
        break;
      }
    }
  } else {
    const index = LETTERS.indexOf(text.charAt(0));
    if (index >= 0) {
      letter = index;
      length = 1;
    }
  }
  if (letter === undefined) return undefined;
  const [accidental, taken] = accidentalOf(text.slice(length));
  return [{ letter, accidental }, length + taken];
}

function readChord(name: string, french: boolean): Chord | undefined {
  const root = readNote(name, french);
  if (!root) return undefined;
  let rest = name.slice(root[1]);
  let bass: Note | undefined;
  const slash = rest.lastIndexOf("/");
  if (slash >= 0) {
    const note = readNote(rest.slice(slash + 1), french);
    if (note && note[1] === rest.length - slash - 1) {
      bass = note[0];
      rest = rest.slice(0, slash);
    }
  }
  if (!SUFFIX.test(rest)) return undefined;
  return bass ? { root: root[0], suffix: rest, bass } : { root: root[0], suffix: rest };
}

/**
 * A chord name in either notation and the notation it is in. French is tried
 * first: "Do7" is Do7, not D°7. "Fadd9" stays F add9, since "dd9" is no suffix.
 */
function readAny(name: string): [Chord, Notation] | undefined {
  const text = name.trim();
  const french = readChord(text, true);
  if (french) return [french, "fr"];
  const english = readChord(text, false);
  return english && [english, "en"];
}

/** A chord name in either notation, undefined for anything else ("N.C.", "x2"). */
export function parseChord(name: string): Chord | undefined {
  return readAny(name)?.[0];
}

function mod12(n: number): number {
  return ((n % 12) + 12) % 12;
}

export function pitchOf(note: Note): number {
  return mod12(NATURAL_PITCH[note.letter] + note.accidental);
}

const SHARP_SPELLING: Note[] = [0, 0, 1, 1, 2, 3, 3, 4, 4, 5, 5, 6].map((letter, pitch) => ({
  letter,
  accidental: NATURAL_PITCH[letter] === pitch ? 0 : 1,
}));
const FLAT_SPELLING: Note[] = [0, 1, 1, 2, 2, 3, 4, 4, 5, 5, 6, 6].map((letter, pitch) => ({
  letter,
  accidental: NATURAL_PITCH[letter] === pitch ? 0 : -1,
}));

export function spellNote(pitch: number, flats: boolean): Note {
  return (flats ? FLAT_SPELLING : SHARP_SPELLING)[mod12(pitch)];
}

export function noteName(note: Note, notation: Notation = "en"): string {
  const letter = notation === "fr" ? FRENCH[note.letter] : LETTERS[note.letter];
  return letter + (note.accidental === 1 ? "♯" : note.accidental === -1 ? "♭" : "");
}

export function chordName(chord: Chord, notation: Notation = "en"): string {
  const bass = chord.bass ? `/${noteName(chord.bass, notation)}` : "";
  return noteName(chord.root, notation) + chord.suffix + bass;
}

/** A song's key: the tonic, whether it is minor, the notation it is written in. */
export type Key = { tonic: Note; minor: boolean; notation: Notation };

const MINOR = /^(?:m(?!aj)|min|-)/u;

function keyOf([chord, notation]: [Chord, Notation]): Key {
  return { tonic: chord.root, minor: MINOR.test(chord.suffix), notation };
}

// Tonic pitches whose key is written in flats: F B♭ E♭ A♭ D♭, and D G C F B♭ minor.
const FLAT_MAJOR = new Set([5, 10, 3, 8, 1]);
const FLAT_MINOR = new Set([2, 7, 0, 5, 10]);
// G♭/F♯ major and E♭/D♯ minor are written either way: the side the song comes from holds.
const EITHER_MAJOR = 6;
const EITHER_MINOR = 3;

/** Whether chords in `key`, moved by `semitones`, are spelled with flats. */
export function spellsFlats(key: Key, semitones: number): boolean {
  const flats = key.minor ? FLAT_MINOR : FLAT_MAJOR;
  const target = mod12(pitchOf(key.tonic) + semitones);
  return flats.has(target === (key.minor ? EITHER_MINOR : EITHER_MAJOR) ? pitchOf(key.tonic) : target);
}

/**
 * What the band reads: `semitones` (−11…+11) moves the sounding key, `capo`
 * (the fret) gives the shapes played under it, so the chords shown are the
 * sounding ones minus the capo. `key` is the song's written key ("B♭", "Rém");
 * without it the first chord of the song sets the key. Without a notation each
 * chord stays in the one it is written in.
 */
export type Transposition = { semitones: number; capo?: number; key?: string; notation?: Notation };

/** The key the song is written in: the given one, else its first chord. */
export function songKey(chordLines: readonly string[], given?: string): Key | undefined {
  const stated = given ? readAny(given) : undefined;
  if (stated) return keyOf(stated);
  for (const line of chordLines) {
    for (const { name } of parseChordLine(line).chords) {
      const chord = readAny(name);
      if (chord) return keyOf(chord);
    }
  }
  return undefined;
}

/** The song's key written as a chord ("G", "Am", "Rém"); undefined when the song has no chord. */
export function songKeyName(chordLines: readonly string[], given?: string): string | undefined {
  if (!chordLines.some((line) => parseChordLine(line).chords.length > 0)) return undefined;
  const key = songKey(chordLines, given);
  return key && chordName({ root: key.tonic, suffix: key.minor ? "m" : "" }, key.notation);
}

/** The renaming of one song's chords; text that is no chord comes back as it was. */
export function chordRenamer(transposition: Transposition, chordLines: readonly string[]): (name: string) => string {
  const shift = transposition.semitones - (transposition.capo ?? 0);
  const key = songKey(chordLines, transposition.key);
  const moves = mod12(shift) !== 0;
  const flats = key ? spellsFlats(key, shift) : false;
  const move = (note: Note): Note => (moves ? spellNote(pitchOf(note) + shift, flats) : note);
  return (name) => {
    const read = readAny(name);
    if (!read) return name;
    const [chord, written] = read;
    const notation = transposition.notation ?? written;
    // Nothing moves: the name stays as typed, "Bb" included.
    if (!moves && notation === written) return name;
    return chordName({ root: move(chord.root), suffix: chord.suffix, bass: chord.bass && move(chord.bass) }, notation);
  };
}

/** A slide's chord lines as the stage shows them. */
export function transposeChordLines(chordLines: readonly string[], transposition: Transposition, songChordLines = chordLines): string[] {
  const rename = chordRenamer(transposition, songChordLines);
  return chordLines.map((line) => mapChordNames(line, rename));
}

/** The keys to show the band: the one that sounds and, under a capo, the one of the shapes. */
export function stageKeys(
  transposition: Transposition,
  songChordLines: readonly string[],
): { sounding: string; shapes?: string } | undefined {
  const tonic = songKeyName(songChordLines, transposition.key);
  if (!tonic) return undefined;
  const sounding = chordRenamer({ ...transposition, capo: 0 }, songChordLines)(tonic);
  if (mod12(transposition.capo ?? 0) === 0) return { sounding };
  return { sounding, shapes: chordRenamer(transposition, songChordLines)(tonic) };
}
