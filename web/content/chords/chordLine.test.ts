import { describe, expect, it } from "vitest";
import { splitLyrics } from "../lyrics";
import {
  chordsForSlides,
  formatChordLine,
  isChordsOnly,
  mapChordNames,
  parseChordLine,
  splitChordText,
  type LineChord,
} from "./chordLine";

describe("parseChordLine", () => {
  const cases: [string, string, LineChord[]][] = [
    ["[G]Amazing [C]grace", "Amazing grace", [{ name: "G", at: 0 }, { name: "C", at: 8 }]],
    ["A[D]maz[G]ing", "Amazing", [{ name: "D", at: 1 }, { name: "G", at: 4 }]],
    ["How sweet the [D]sound[G]", "How sweet the sound", [{ name: "D", at: 14 }, { name: "G", at: 19 }]],
    ["[G] [C] [D]", "  ", [{ name: "G", at: 0 }, { name: "C", at: 1 }, { name: "D", at: 2 }]],
    ["[G][D/F#]", "", [{ name: "G", at: 0 }, { name: "D/F#", at: 0 }]],
    ["À [Ré]toi la [Sol7]gloire", "À toi la gloire", [{ name: "Ré", at: 2 }, { name: "Sol7", at: 9 }]],
    ["[N.C.]Que ta [x2]grâce", "Que ta grâce", [{ name: "N.C.", at: 0 }, { name: "x2", at: 7 }]],
    ["Le jour [ se lève", "Le jour [ se lève", []],
    ["vide [] ici ]", "vide [] ici ]", []],
    ["", "", []],
  ];

  it.each(cases)("%j", (line, lyric, chords) => {
    expect(parseChordLine(line)).toEqual({ lyric, chords });
  });

  it.each(cases)("%j comes back as it was", (line) => {
    const { lyric, chords } = parseChordLine(line);
    expect(formatChordLine(lyric, chords)).toBe(line);
  });
});

describe("formatChordLine", () => {
  it.each([
    ["grace", [{ name: "C", at: 3 }, { name: "G", at: 0 }], "[G]gra[C]ce"],
    ["grace", [{ name: "D", at: 99 }, { name: "A", at: -2 }], "[A]grace[D]"],
    ["sound", [{ name: "Dsus4", at: 5 }, { name: "D", at: 5 }], "sound[Dsus4][D]"],
    ["", [{ name: "Em", at: 0 }], "[Em]"],
    ["no chords", [], "no chords"],
  ])("%j with %j", (lyric, chords, line) => {
    expect(formatChordLine(lyric, chords)).toBe(line);
  });
});

describe("isChordsOnly", () => {
  it.each([
    ["[G] [D] [Em] [C]", true],
    ["[G]", true],
    ["[G]Amazing", false],
    ["", false],
    ["   ", false],
    ["Amazing grace", false],
  ])("%j → %s", (line, only) => {
    expect(isChordsOnly(line)).toBe(only);
  });
});

describe("mapChordNames", () => {
  it("renames chords and keeps the lyric and offsets", () => {
    expect(mapChordNames("[G]Amazing [C/E]grace[D]", (name) => `<${name}>`)).toBe("[<G>]Amazing [<C/E>]grace[<D>]");
  });

  it("leaves a line without chords alone", () => {
    expect(mapChordNames("Amazing grace", () => "X")).toBe("Amazing grace");
  });
});

describe("splitChordText", () => {
  // A paste as it comes from a chord sheet: a title, a header in brackets, an
  // intro of chords only, indented lines, a line without chords.
  const paste = [
    "Amazing Grace",
    "",
    "[Couplet 1]",
    "[G] [G7] [C] [G]",
    "  [G]Amazing [G7]grace, how [C]sweet the [G]sound",
    "That saved a wretch like me[D]  ",
    "I once was lost",
    "",
    "[C]",
    "[G]Was blind but [D]now I [G]see",
  ].join("\n");

  it("cuts each line into its lyric and chords, index for index", () => {
    const split = splitChordText(paste);
    expect(split.lines).toEqual([
      "Amazing Grace",
      "",
      "[Couplet 1]",
      "",
      "Amazing grace, how sweet the sound",
      "That saved a wretch like me",
      "I once was lost",
      "",
      "[C]",
      "Was blind but now I see",
    ]);
    expect(split.chords).toEqual([
      "",
      "",
      "",
      "[G] [G7] [C] [G]",
      "[G]Amazing [G7]grace, how [C]sweet the [G]sound",
      "That saved a wretch like me[D]",
      "",
      "",
      "",
      "[G]Was blind but [D]now I [G]see",
    ]);
  });

  it("gives the splitter the text without brackets, headers kept and no blank line for the intro", () => {
    const slides = splitLyrics(splitChordText(paste).plain).slides;
    expect(slides.map((slide) => [slide.label, slide.lines])).toEqual([
      ["Couplet 1", ["Amazing grace, how sweet the sound", "That saved a wretch like me", "I once was lost"]],
      ["Refrain", ["Was blind but now I see"]],
    ]);
  });

  it("reads \\r\\n like \\n", () => {
    expect(splitChordText("[G]a\r\nb").lines).toEqual(["a", "b"]);
  });
});

describe("chordsForSlides", () => {
  const paste = [
    "Couplet 1",
    "[G]Grand Dieu, nous te bé[D]nissons",
    "Nous célébrons tes louanges",
    "",
    "Couplet 2",
    "[Em]Grand Dieu, nous te bé[Bm]nissons",
    "Nous célébrons tes louanges",
  ].join("\n");

  it("gives each slide line its own chords, a repeated line its chords in pasted order", () => {
    const split = splitChordText(paste);
    const slides = splitLyrics(split.plain).slides.map((slide) => slide.lines);
    expect(chordsForSlides(slides, split)).toEqual([
      ["[G]Grand Dieu, nous te bé[D]nissons", ""],
      ["[Em]Grand Dieu, nous te bé[Bm]nissons", ""],
    ]);
  });

  it("keeps the last chords for later repeats and leaves slides without chords bare", () => {
    const split = splitChordText("[G]Alléluia\nAmen");
    expect(chordsForSlides([["Alléluia"], ["Alléluia", "Amen"], ["Amen"]], split)).toEqual([
      ["[G]Alléluia"],
      ["[G]Alléluia", ""],
      undefined,
    ]);
  });
});
