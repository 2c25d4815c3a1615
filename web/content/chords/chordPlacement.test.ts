import { describe, expect, it } from "vitest";
import { parseChordLine } from "./chordLine";
import { placeChords, type ChordPlacement, type Measure } from "./chordPlacement";

// Every character 10 px wide, as a monospace font would draw it.
const mono: Measure = (text) => [...text].length * 10;

// Narrow and wide letters, so that a prefix measured wrongly shows.
const WIDTHS: Record<string, number> = { i: 4, l: 4, " ": 5, m: 15, w: 15, M: 16, W: 17 };
const proportional: Measure = (text) => [...text].reduce((sum, char) => sum + (WIDTHS[char] ?? 9), 0);

const place = (line: string, measure: Measure = mono, spacing = 10) => {
  const { lyric, chords } = parseChordLine(line);
  return placeChords(lyric, chords, measure, { spacing });
};

const brief = (placement: ChordPlacement) => ({
  segments: placement.segments.map((segment) => [segment.text, segment.x, ...(segment.cut ? ["cut"] : [])]),
  chords: placement.chords.map((chord) => [chord.name, chord.x]),
  width: placement.width,
});

describe("placeChords", () => {
  it.each([
    ["room to spare", "[G]Amazing [C]grace", { segments: [["Amazing grace", 0]], chords: [["G", 0], ["C", 80]], width: 130 }],
    [
      "a long chord pushes the syllable after it, inside a word",
      "[Am7]A[D]m[G]azing",
      { segments: [["A", 0], ["m", 40, "cut"], ["azing", 60, "cut"]], chords: [["Am7", 0], ["D", 40], ["G", 60]], width: 110 },
    ],
    [
      "a gap between words is no cut",
      "[Cadd9]Je [G]te loue",
      { segments: [["Je ", 0], ["te loue", 60]], chords: [["Cadd9", 0], ["G", 60]], width: 130 },
    ],
    [
      "two chords on one syllable, the lyric waits for the second",
      "[Am7]A[D][G]men",
      { segments: [["A", 0], ["men", 60, "cut"]], chords: [["Am7", 0], ["D", 40], ["G", 60]], width: 90 },
    ],
    ["a chord at the end", "How sweet the [D]sound[G]", { segments: [["How sweet the sound", 0]], chords: [["D", 140], ["G", 190]], width: 200 }],
    [
      "chords piled at the end move right, past the lyric",
      "sound[Dsus4][G]",
      { segments: [["sound", 0]], chords: [["Dsus4", 50], ["G", 110]], width: 120 },
    ],
    ["chords only, no lyric", "[G][D/F#][Em]", { segments: [], chords: [["G", 0], ["D/F#", 20], ["Em", 70]], width: 90 }],
    [
      "chords only with spaces between them",
      "[G] [C] [D]",
      { segments: [[" ", 0], [" ", 20]], chords: [["G", 0], ["C", 20], ["D", 40]], width: 50 },
    ],
    ["no chord", "Que ta volonté soit faite", { segments: [["Que ta volonté soit faite", 0]], chords: [], width: 250 }],
    ["empty line", "", { segments: [], chords: [], width: 0 }],
  ])("%s: %j", (_, line, expected) => {
    expect(brief(place(line))).toEqual(expected);
  });

  it.each([
    [0, [["G", 0], ["D", 10]]],
    [10, [["G", 0], ["D", 20]]],
    [25, [["G", 0], ["D", 35]]],
  ])("keeps at least %i px between chords", (spacing, chords) => {
    expect(brief(place("[G]a[D]b", mono, spacing)).chords).toEqual(chords);
  });

  it("spaces by a space of the lyric when no spacing is given, measures chords in their own font", () => {
    const { lyric, chords } = parseChordLine("[G]a[D]b");
    const bold: Measure = (text) => text.length * 12;
    expect(placeChords(lyric, chords, mono).chords.map((chord) => chord.x)).toEqual([0, 20]);
    expect(placeChords(lyric, chords, mono, { measureChord: bold }).chords).toEqual([
      { name: "G", x: 0, width: 12 },
      { name: "D", x: 22, width: 12 },
    ]);
  });

  it("takes chords in offset order whatever order they come in", () => {
    const placement = placeChords("Amazing", [{ name: "D", at: 4 }, { name: "G", at: 0 }], mono, { spacing: 10 });
    expect(placement.chords.map((chord) => [chord.name, chord.x])).toEqual([["G", 0], ["D", 40]]);
  });

  // What the stage relies on, for lines of every kind: no two chords touch,
  // each chord starts where its character is drawn, the lyric keeps its order.
  const lines = [
    "[G]Amazing [G7]grace, how [C]sweet the [G]sound",
    "[Em]Wi[C]th [G/B]m[D]y [Am7]whi[Dsus4]le [D]li[G]fe",
    "[Cmaj7][G/B][Am7][D7sus4]",
    "W[Bbm7]W[Ebmaj7]W[Ab]W[Db]",
    "À toi la [Sol/Si]gloi[Do]re, ô [Ré7]Res[Sol]susci[Ré]té[Sol]",
    "  [N.C.]Il[x2]",
    "[Am7]A[D][G]mazing",
  ];
  it.each(lines.flatMap((line) => [[line, "mono", mono] as const, [line, "proportional", proportional] as const]))(
    "%j in %s",
    (line, _, measure) => {
      const spacing = 6;
      const { lyric, chords } = parseChordLine(line);
      const placement = placeChords(lyric, chords, measure, { spacing });
      expect(placement.segments.map((segment) => segment.text).join("")).toBe(lyric);
      const sorted = [...chords].sort((a, b) => a.at - b.at);
      placement.chords.forEach((chord, i) => {
        expect(chord.name).toBe(sorted[i].name);
        if (i > 0) {
          const before = placement.chords[i - 1];
          expect(chord.x).toBeGreaterThanOrEqual(before.x + before.width + spacing - 1e-9);
        }
        const at = sorted[i].at;
        const segment = placement.segments.find((s) => at >= s.from && at < s.from + s.text.length);
        if (segment) {
          // Over its character, unless a later chord on the same character took the spot.
          const sameOffsetLater = sorted.slice(i + 1).some((other) => other.at === at);
          const charX = segment.x + measure(segment.text.slice(0, at - segment.from));
          if (!sameOffsetLater) expect(chord.x).toBeCloseTo(charX, 9);
        } else {
          expect(at).toBe(lyric.length);
          const last = placement.segments[placement.segments.length - 1];
          if (last) expect(chord.x).toBeGreaterThanOrEqual(last.x + measure(last.text) - 1e-9);
        }
      });
      placement.segments.forEach((segment, i) => {
        if (i > 0) {
          const before = placement.segments[i - 1];
          expect(segment.x).toBeGreaterThanOrEqual(before.x + measure(before.text) - 1e-9);
        }
      });
      const ends = [...placement.segments.map((s) => s.x + measure(s.text)), ...placement.chords.map((c) => c.x + c.width)];
      expect(placement.width).toBeCloseTo(Math.max(0, ...ends), 9);
    },
  );
});
