import { describe, expect, it } from "vitest";
import { chordName, noteName, parseChord, pitchOf, stageKeys, transposeChordLines, type Note, type Transposition } from "./transpose";

// One bracketed chord per line, so a whole list moves as one song.
const move = (names: string[], transposition: Transposition) =>
  transposeChordLines(
    names.map((name) => `[${name}]`),
    transposition,
  ).map((line) => line.slice(1, -1));

describe("parseChord", () => {
  const note = (letter: number, accidental: Note["accidental"] = 0): Note => ({ letter, accidental });
  it.each([
    ["G", { root: note(4), suffix: "" }],
    ["Bb", { root: note(6, -1), suffix: "" }],
    ["B♭m7", { root: note(6, -1), suffix: "m7" }],
    ["F#m7b5", { root: note(3, 1), suffix: "m7b5" }],
    ["C/E", { root: note(0), suffix: "", bass: note(2) }],
    ["Am7/G", { root: note(5), suffix: "m7", bass: note(4) }],
    ["D/F♯", { root: note(1), suffix: "", bass: note(3, 1) }],
    ["C6/9", { root: note(0), suffix: "6/9" }],
    ["E7(b9)", { root: note(2), suffix: "7(b9)" }],
    ["Dsus4", { root: note(1), suffix: "sus4" }],
    ["Fadd9", { root: note(3), suffix: "add9" }],
    ["Faug", { root: note(3), suffix: "aug" }],
    ["Cmaj7", { root: note(0), suffix: "maj7" }],
    ["Bdim", { root: note(6), suffix: "dim" }],
    ["Sol", { root: note(4), suffix: "" }],
    ["Ré/Fa#", { root: note(1), suffix: "", bass: note(3, 1) }],
    ["Re7", { root: note(1), suffix: "7" }],
    ["Mim7", { root: note(2), suffix: "m7" }],
    ["Fa", { root: note(3), suffix: "" }],
    ["Fa7", { root: note(3), suffix: "7" }],
    ["Do7", { root: note(0), suffix: "7" }],
    ["Sib", { root: note(6, -1), suffix: "" }],
    ["Lab7/Do", { root: note(5, -1), suffix: "7", bass: note(0) }],
    ["sol", { root: note(4), suffix: "" }],
    ["DO♯m", { root: note(0, 1), suffix: "m" }],
  ])("%s", (name, chord) => {
    expect(parseChord(name)).toEqual(chord);
  });

  it.each(["N.C.", "x2", "Refrain", "Bridge", "Chorus", "Coda", "Fin", "Intro", "", "g", "H7", "C/X"])("%j is no chord", (name) => {
    expect(parseChord(name)).toBeUndefined();
  });
});

describe("transposition", () => {
  it.each([
    [["B♭"], 2, ["C"]],
    [["Bb"], 2, ["C"]],
    [["F♯"], -1, ["F"]],
    [["F#"], -1, ["F"]],
    [["C", "C/E"], 2, ["D", "D/F♯"]],
    [["G", "G/B"], 1, ["A♭", "A♭/C"]],
    [["C", "F", "G7"], 11, ["B", "E", "F♯7"]],
    [["C", "F", "G7"], -1, ["B", "E", "F♯7"]],
    [["F", "Bb", "C7", "Dm"], 2, ["G", "C", "D7", "Em"]],
    [["D", "G", "A", "Bm"], -1, ["D♭", "G♭", "A♭", "B♭m"]],
    [["E", "A", "B7", "C#m"], 2, ["F♯", "B", "C♯7", "D♯m"]],
    [["Ab", "Db", "Eb7", "Fm"], -2, ["G♭", "B", "D♭7", "E♭m"]],
    [
      ["Am7", "Dsus4", "G/B", "Cmaj7", "E7(b9)", "F#m7b5", "Gsus2", "Badd9", "Cdim", "Caug", "C6/9"],
      2,
      ["Bm7", "Esus4", "A/C♯", "Dmaj7", "F♯7(b9)", "G♯m7b5", "Asus2", "C♯add9", "Ddim", "Daug", "D6/9"],
    ],
    [
      ["Am7", "Dsus4", "G/B", "Cmaj7", "E7(b9)", "F#m7b5", "Gsus2", "Badd9", "Cdim", "Caug", "C6/9"],
      1,
      ["B♭m7", "E♭sus4", "A♭/C", "D♭maj7", "F7(b9)", "Gm7b5", "A♭sus2", "Cadd9", "D♭dim", "D♭aug", "D♭6/9"],
    ],
    [["Bb", "F/A", "Gm"], 0, ["Bb", "F/A", "Gm"]],
    [["Cmaj7", "Fmaj7"], 1, ["D♭maj7", "G♭maj7"]],
  ])("%j %+d → %j", (names, semitones, expected) => {
    expect(move(names, { semitones })).toEqual(expected);
  });

  it("lets the given key, not the first chord, choose the spelling", () => {
    // The song opens on its fifth: D read as the key lands in D♭, G as the key in F♯.
    expect(move(["D", "G", "C"], { semitones: -1 })).toEqual(["D♭", "G♭", "B"]);
    expect(move(["D", "G", "C"], { semitones: -1, key: "G" })).toEqual(["C♯", "F♯", "B"]);
  });

  it("keeps what is no chord and the lyric around the chords", () => {
    expect(transposeChordLines(["[N.C.]Que ta [x2]volonté [Refrain]soit [G]faite"], { semitones: 3 })).toEqual([
      "[N.C.]Que ta [x2]volonté [Refrain]soit [B♭]faite",
    ]);
  });

  it("takes the song's key from its first chord even on another slide", () => {
    const song = ["[N.C.]Intro", "[F]Grand [C]Dieu"];
    expect(transposeChordLines(["[D]nous te bé[G]nissons"], { semitones: 1 }, song)).toEqual(["[E♭]nous te bé[A♭]nissons"]);
  });

  it.each([
    [["A", "D", "E", "F#m"], { semitones: 0, capo: 2 }, ["G", "C", "D", "Em"]],
    [["G", "C", "D"], { semitones: 2, capo: 2 }, ["G", "C", "D"]],
    [["C", "F", "G"], { semitones: 3, capo: 1 }, ["D", "G", "A"]],
    [["E", "A", "B7"], { semitones: 0, capo: 1 }, ["E♭", "A♭", "B♭7"]],
    [["Bb", "F/A"], { semitones: -10, capo: 2 }, ["Bb", "F/A"]],
  ])("capo: %j with %j → %j", (names, transposition, expected) => {
    expect(move(names, transposition)).toEqual(expected);
  });

  // The key signatures: the tonic a song lands on, for every key and every
  // shift. G♭/F♯ major and E♭/D♯ minor stay on the side the song came from.
  const MAJOR = ["C", "D♭", "D", "E♭", "E", "F", "F♯|G♭", "G", "A♭", "A", "B♭", "B"];
  const MINOR = ["Cm", "C♯m", "Dm", "D♯m|E♭m", "Em", "Fm", "F♯m", "Gm", "G♯m", "Am", "B♭m", "Bm"];
  const written = [
    ...["C", "Db", "D", "Eb", "E", "F", "F#", "Gb", "G", "Ab", "A", "Bb", "B"].map((key) => [key, MAJOR] as const),
    ...["Cm", "C#m", "Dm", "D#m", "Ebm", "Em", "Fm", "F#m", "Gm", "G#m", "Am", "Bbm", "Bm"].map((key) => [key, MINOR] as const),
  ];
  const SHARPS = ["C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"];
  const FLAT_SIDE = new Set(["F", "Bb", "Eb", "Ab", "Db", "Gb", "Dm", "Gm", "Cm", "Fm", "Bbm", "Ebm"]);

  it.each(written)("%s lands on the right key at every shift, its chords spelled alike", (key, table) => {
    const minor = table === MINOR;
    const chord = parseChord(key)!;
    // I IV V7 vi (or i iv V7 VI): the chords of the key, spelled with one kind of accidental.
    const steps: [number, string][] = minor ? [[0, "m"], [5, "m"], [7, "7"], [8, ""]] : [[0, ""], [5, ""], [7, "7"], [9, "m"]];
    const names = steps.map(([step, suffix], i) => (i === 0 ? key : SHARPS[(pitchOf(chord.root) + step) % 12] + suffix));
    for (let semitones = -11; semitones <= 11; semitones++) {
      if (semitones === 0) continue;
      const moved = move(names, { semitones, key });
      const choices = table[(pitchOf(chord.root) + semitones + 24) % 12].split("|");
      const expected = choices.length === 1 ? choices[0] : FLAT_SIDE.has(key) ? choices[1] : choices[0];
      expect(moved[0], `${key} ${semitones}`).toBe(expected);
      moved.forEach((name, i) => {
        const [step, suffix] = steps[i];
        const parsed = parseChord(name)!;
        expect(pitchOf(parsed.root), `${name} in ${key} ${semitones}`).toBe((pitchOf(chord.root) + step + semitones + 24) % 12);
        expect(parsed.suffix).toBe(suffix);
      });
      const accidentals = new Set(moved.flatMap((name) => [...name].filter((c) => c === "♯" || c === "♭")));
      expect(accidentals.size, moved.join(" ")).toBeLessThanOrEqual(1);
    }
  });
});

describe("French notation", () => {
  it("writes every chord in French", () => {
    expect(move(["G", "D/F#", "Em7", "Bb", "C#m", "Fadd9"], { semitones: 0, notation: "fr" })).toEqual([
      "Sol",
      "Ré/Fa♯",
      "Mim7",
      "Si♭",
      "Do♯m",
      "Faadd9",
    ]);
  });

  it("reads French chords and transposes them", () => {
    expect(move(["Sol", "Ré/Fa#", "Mim7", "Sib", "do#m", "RE"], { semitones: 2, notation: "en" })).toEqual([
      "A",
      "E/G♯",
      "F♯m7",
      "C",
      "D♯m",
      "E",
    ]);
    expect(move(["Ré", "Sol", "La7"], { semitones: 1, notation: "fr" })).toEqual(["Mi♭", "La♭", "Si♭7"]);
  });

  it("leaves each chord in the notation it is written in when none is asked", () => {
    expect(move(["Sol", "D/F#", "Lab"], { semitones: 2 })).toEqual(["La", "E/G♯", "La♯"]);
    expect(move(["Sol", "D/F#", "Lab"], { semitones: 0 })).toEqual(["Sol", "D/F#", "Lab"]);
    expect(move(["Sol", "D/F#", "Lab"], { semitones: 0, notation: "en" })).toEqual(["G", "D/F#", "A♭"]);
  });

  const notes: Note[] = [0, 1, 2, 3, 4, 5, 6].flatMap((letter) =>
    ([-1, 0, 1] as const).map((accidental) => ({ letter, accidental })),
  );
  it.each(notes.map((note) => [noteName(note), note] as const))("%s comes back from French", (_, note) => {
    for (const suffix of ["", "m7", "sus4", "maj7", "7/Si♭"]) {
      const french = chordName({ root: note, suffix }, "fr");
      const parsed = parseChord(french);
      expect(parsed?.root, french).toEqual(note);
      expect(chordName(parsed!, "en")).toBe(chordName({ root: note, suffix: "" }) + suffix.replace("/Si♭", "/B♭"));
    }
  });
});

describe("stageKeys", () => {
  it.each([
    [["[G]Amazing"], { semitones: 2, capo: 2 }, { sounding: "A", shapes: "G" }],
    [["[G]Amazing"], { semitones: 2, capo: 2, notation: "fr" as const }, { sounding: "La", shapes: "Sol" }],
    [["[Em]Grand", "[C]Dieu"], { semitones: 1 }, { sounding: "Fm" }],
    [["[C]x"], { semitones: 0, capo: 3, key: "Rém" }, { sounding: "Rém", shapes: "Sim" }],
    [["[Bb]x"], { semitones: 0 }, { sounding: "B♭" }],
    [["[Rém]x"], { semitones: 2, capo: 5 }, { sounding: "Mim", shapes: "Sim" }],
  ])("%j with %j", (lines, transposition, keys) => {
    expect(stageKeys(transposition, lines)).toEqual(keys);
  });

  it("has no key for a song without chords", () => {
    expect(stageKeys({ semitones: 2 }, ["Amazing grace", "[N.C.]"])).toBeUndefined();
  });
});
