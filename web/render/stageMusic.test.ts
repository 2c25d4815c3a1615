import { describe, expect, it } from "vitest";
import { formatChordLine } from "../content/chords/chordLine";
import type { SectionKind, Slide } from "../content/model";
import { defaultLiveState, type LiveMusic, type LiveState } from "../live/state";
import { sectionTag, stageChordLines, stageKeyText, stageTransposition } from "./stageMusic";

const verse: Slide = {
  id: "v1",
  kind: "song",
  section: "verse",
  label: "Couplet 1",
  text: { lines: ["Amazing grace, how sweet the sound", "", "Was blind but now I see"] },
  chords: ["[G]Amazing [G7]grace, how [C]sweet the [G]sound", "[D] [D7]", "Was [Em]blind but [D]now I [G]see"],
};

const live = (music: LiveMusic | undefined, over: Partial<LiveState> = {}) =>
  stageTransposition({
    ...defaultLiveState(0),
    item: { id: "i", title: "Amazing Grace", slides: [], ...(music ? { music } : {}) },
    ...over,
  });

const shown = (slide: Slide, transposition: ReturnType<typeof stageTransposition>) =>
  stageChordLines(slide, transposition)?.map((line) => formatChordLine(line.lyric, line.chords));

describe("the band's chords on stage", () => {
  it.each([
    ["as written", { key: "G", transpose: 0, capo: 0 }, {}, verse.chords],
    [
      "up a tone",
      { key: "G", transpose: 2, capo: 0 },
      {},
      ["[A]Amazing [A7]grace, how [D]sweet the [A]sound", "[E] [E7]", "Was [F♯m]blind but [E]now I [A]see"],
    ],
    ["up a tone under capo 2: the shapes are the written ones", { key: "G", transpose: 2, capo: 2 }, {}, verse.chords],
    [
      "in French notation",
      { key: "G", transpose: 0, capo: 0 },
      { chordNotation: "fr" as const },
      ["[Sol]Amazing [Sol7]grace, how [Do]sweet the [Sol]sound", "[Ré] [Ré7]", "Was [Mim]blind but [Ré]now I [Sol]see"],
    ],
    [
      "down to F, spelled with flats",
      { key: "G", transpose: -2, capo: 0 },
      {},
      ["[F]Amazing [F7]grace, how [B♭]sweet the [F]sound", "[C] [C7]", "Was [Dm]blind but [C]now I [F]see"],
    ],
  ])("%s", (_name, music, over, expected) => {
    expect(shown(verse, live(music, over))).toEqual(expected);
  });

  it("a song without music data is read as written, in English", () => {
    expect(stageTransposition(defaultLiveState(0))).toEqual({ semitones: 0, capo: 0 });
    expect(shown(verse, stageTransposition(defaultLiveState(0)))).toEqual(verse.chords);
  });

  it("a slide without chords has no chord lines", () => {
    expect(stageChordLines({ ...verse, chords: undefined }, live({ key: "G", transpose: 0, capo: 0 }))).toBeNull();
    expect(stageChordLines({ ...verse, chords: ["", "", ""] }, live({ key: "G", transpose: 0, capo: 0 }))).toBeNull();
    expect(stageChordLines(null, live({ key: "G", transpose: 0, capo: 0 }))).toBeNull();
  });

  it("a chord line whose words were changed since is left off, the slide's words shown bare", () => {
    const edited = { ...verse, text: { lines: ["Amazing love, how sweet the sound", "", "Was blind but now I see"] } };
    const lines = stageChordLines(edited, live({ key: "G", transpose: 0, capo: 0 }))!;
    expect(lines[0]).toEqual({ lyric: "Amazing love, how sweet the sound", chords: [] });
    expect(lines[2].chords.map((chord) => chord.name)).toEqual(["Em", "D", "G"]);
  });
});

describe("stageKeyText", () => {
  it.each([
    ["no capo", { key: "G", transpose: 0, capo: 0 }, {}, "Tonalité\u00a0: G"],
    ["capo 2 on the written key", { key: "G", transpose: 0, capo: 2 }, {}, "Tonalité\u00a0: G · Capo 2 (formes\u00a0: F)"],
    ["up a tone under capo 2", { key: "G", transpose: 2, capo: 2 }, {}, "Tonalité\u00a0: A · Capo 2 (formes\u00a0: G)"],
    ["French notation", { key: "G", transpose: 0, capo: 2 }, { chordNotation: "fr" as const }, "Tonalité\u00a0: Sol · Capo 2 (formes\u00a0: Fa)"],
    ["a minor key", { key: "Em", transpose: 3, capo: 0 }, {}, "Tonalité\u00a0: Gm"],
  ])("%s", (_name, music, over, expected) => {
    expect(stageKeyText(verse, live(music, over))).toBe(expected);
  });

  it("without a written key, the slide's first chord tells it; without chords there is none", () => {
    expect(stageKeyText(verse, live(undefined))).toBe("Tonalité\u00a0: G");
    expect(stageKeyText({ ...verse, chords: undefined }, live(undefined))).toBeNull();
  });
});

describe("sectionTag", () => {
  it.each<[string, SectionKind, string]>([
    ["Couplet 1", "verse", "C1"],
    ["Couplet 12", "verse", "C12"],
    ["Refrain", "chorus", "R"],
    ["Refrain 2", "chorus", "R2"],
    ["Pré-refrain", "prechorus", "PR"],
    ["Pont", "bridge", "P"],
    ["Pont (2/3)", "bridge", "P·2"],
    ["Couplet 2 (1/2)", "verse", "C2·1"],
    ["Intro", "intro", "I"],
    ["Final", "outro", "F"],
    ["Tag", "tag", "T"],
    ["Jean 3:16", "scripture", "J"],
    ["Texte 2", "announcement", "T2"],
    ["", "announcement", ""],
  ])("%s (%s) → %s", (label, section, tag) => {
    expect(sectionTag(label, section)).toBe(tag);
  });
});
