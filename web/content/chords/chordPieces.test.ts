import { describe, expect, it } from "vitest";
import { parseChordLine } from "./chordLine";
import { cutChordLine, type ChordRun } from "./chordPieces";

// A word as "text|text", its chords in brackets before each piece; a space as "_" (with its chords).
const brief = (runs: ChordRun[]) =>
  runs.map((run) => {
    const pieces = run.kind === "word" ? run.pieces : [run.piece];
    const drawn = pieces.map((piece) => `${piece.chords.map((name) => `[${name}]`).join("")}${piece.text}@${piece.at}`).join("|");
    return run.kind === "word" ? drawn : `_${drawn}`;
  });

const cut = (line: string) => {
  const { lyric, chords } = parseChordLine(line);
  return brief(cutChordLine(lyric, chords));
};

describe("cutChordLine", () => {
  it.each([
    ["no chord: words and spaces", "Amazing grace", ["Amazing@0", "_ @7", "grace@8"]],
    ["chords at word starts", "[G]Amazing [C]grace", ["[G]Amazing@0", "_ @7", "[C]grace@8"]],
    ["a chord inside a word cuts the word, which stays one run", "A[D]ma[G]zing", ["A@0|[D]ma@1|[G]zing@3"]],
    ["several chords at one offset stay together, in order", "[Am7][D]Amen", ["[Am7][D]Amen@0"]],
    ["a chord at the end sits after the last character, with the word", "so [D]sweet[G]", ["so@0", "_ @2", "[D]sweet@3|[G]@8"]],
    ["a chord at the end after a space stands alone", "grace [D]", ["grace@0", "_ @5", "[D]@6"]],
    ["a line of chords only keeps every chord, each on its space", "[G] [C] [D]", ["_[G] @0", "_[C] @1", "[D]@2"]],
    ["a chord over a space is a piece of that space", "Amazing [C] grace", ["Amazing@0", "_ @7", "_[C] @8", "grace@9"]],
    ["an empty line with chords", "[G][D]", ["[G][D]@0"]],
    ["accents and apostrophes stay in their word", "[Do]Qu’il est [Fa]grand", ["[Do]Qu’il@0", "_ @5", "est@6", "_ @9", "[Fa]grand@10"]],
  ])("%s", (_name, line, expected) => {
    expect(cut(line)).toEqual(expected);
  });

  it.each([
    ["before the start", -3, ["[G]grace@0"]],
    ["past the end", 99, ["grace@0|[G]@5"]],
    ["between characters, rounded", 1.6, ["gr@0|[G]ace@2"]],
  ])("an offset %s is clamped to the lyric", (_name, at, expected) => {
    expect(brief(cutChordLine("grace", [{ name: "G", at }]))).toEqual(expected);
  });

  it("the pieces give the lyric back, character for character", () => {
    const { lyric, chords } = parseChordLine("[G]A[C]mazing  [G/B]grace, how [D]sweet[Em] the [C]sound[G]");
    const runs = cutChordLine(lyric, chords);
    const text = runs.flatMap((run) => (run.kind === "word" ? run.pieces : [run.piece])).map((piece) => piece.text);
    expect(text.join("")).toBe(lyric);
    const names = runs.flatMap((run) => (run.kind === "word" ? run.pieces : [run.piece])).flatMap((piece) => piece.chords);
    expect(names).toEqual(chords.map((chord) => chord.name));
  });
});
