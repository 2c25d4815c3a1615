import { describe, expect, it } from "vitest";
import { toItem, versesInOrder } from "./toItem";
import type { NeutralSong, SongVerse } from "./song";

const verse = (id: string, type: SongVerse["type"], lines: string[], extra: Partial<SongVerse> = {}): SongVerse => ({ id, type, lines, ...extra });

const hymn: NeutralSong = {
  title: "À toi la gloire",
  authors: ["Edmond Budry"],
  copyright: "Domaine public",
  ccli: "123",
  book: "À toi la gloire",
  number: "33",
  verses: [
    verse("v1", "verse", ["Brillant de lumière,", "L'ange est descendu,"], { number: 1 }),
    verse("c", "chorus", ["À toi la gloire, Ô Ressuscité !", "À toi la victoire"], { chords: ["[D]À toi la gloire, [A7]Ô Ressuscité !", "[D]À toi la victoire"] }),
    verse("v2", "verse", ["Vois-le paraître :", "C'est lui, c'est Jésus,"], { number: 2 }),
    verse("v3", "verse", ["Craindrais-je encore ?"], { number: 3 }),
    verse("e", "outro", ["Amen."]),
  ],
};

const labels = (song: NeutralSong) => toItem(song, "openlyrics").slides.map((slide) => slide.label);

describe("verse order", () => {
  it.each([
    ["keeps every chorus and the ending", "c v1 c v2 c c v3 c c e e", ["Refrain", "Couplet 1", "Refrain", "Couplet 2", "Refrain", "Refrain", "Couplet 3", "Refrain", "Refrain", "Final", "Final"]],
    ["skips a verse it names that the song lacks", "v1 x9 c", ["Couplet 1", "Refrain"]],
    ["matches ids in any case", "V1 C", ["Couplet 1", "Refrain"]],
    ["falls back to file order when it names nothing known", "z", ["Couplet 1", "Refrain", "Couplet 2", "Couplet 3", "Final"]],
    ["is file order when absent", "", ["Couplet 1", "Refrain", "Couplet 2", "Couplet 3", "Final"]],
  ])("%s", (_, order, expected) => {
    expect(labels({ ...hymn, verseOrder: order === "" ? undefined : order.split(" ") })).toEqual(expected);
  });

  it("gives a chorus named twice two slides of its own", () => {
    const slides = toItem({ ...hymn, verseOrder: ["c", "c"] }, "openlyrics").slides;
    expect(slides).toHaveLength(2);
    expect(slides[0].id).not.toBe(slides[1].id);
    expect(versesInOrder({ ...hymn, verseOrder: ["c", "c"] })).toHaveLength(2);
  });
});

describe("toItem", () => {
  it("keeps the song's facts and its source", () => {
    const item = toItem({ ...hymn, verseOrder: ["v1", "c"] }, "openlyrics");
    expect(item).toMatchObject({ kind: "song", title: "À toi la gloire" });
    expect(item.song).toEqual({
      authors: ["Edmond Budry"],
      copyright: "Domaine public",
      ccli: "123",
      book: "À toi la gloire",
      number: "33",
      verseOrder: ["v1", "c"],
      source: "openlyrics",
    });
  });

  it("keeps chords beside the text, never in it", () => {
    const [, chorus] = toItem(hymn, "openlyrics").slides;
    expect(chorus.text.lines).toEqual(["À toi la gloire, Ô Ressuscité !", "À toi la victoire"]);
    expect(chorus.chords).toEqual(["[D]À toi la gloire, [A7]Ô Ressuscité !", "[D]À toi la victoire"]);
    expect(toItem(hymn, "openlyrics").slides[0].chords).toBeUndefined();
  });

  it("cuts a long verse as pasted lyrics are, its chords with it", () => {
    const lines = ["a", "b", "c", "d", "e", "f", "g", "h", "i", "j"];
    const song: NeutralSong = { title: "Long", verses: [verse("v1", "verse", lines, { number: 1, chords: lines.map((line) => `[G]${line}`) })] };
    const slides = toItem(song, "chordpro").slides;
    expect(slides.map((slide) => [slide.label, slide.text.lines, slide.chords?.length])).toEqual([
      ["Couplet 1 (1/3)", ["a", "b", "c", "d"], 4],
      ["Couplet 1 (2/3)", ["e", "f", "g", "h"], 4],
      ["Couplet 1 (3/3)", ["i", "j"], 2],
    ]);
    expect(slides[2].chords).toEqual(["[G]i", "[G]j"]);
  });

  it.each([
    [verse("p", "prechorus", ["x"]), "prechorus", "Pré-refrain"],
    [verse("b", "bridge", ["x"]), "bridge", "Pont"],
    [verse("c2", "chorus", ["x"], { number: 2 }), "chorus", "Refrain 2"],
    [verse("t", "tag", ["x"]), "tag", "Tag"],
    [verse("i", "intro", ["x"]), "intro", "Intro"],
    [verse("e", "outro", ["x"]), "outro", "Final"],
  ])("labels %j as pasted lyrics do", (one, section, label) => {
    const [slide] = toItem({ title: "T", verses: [one] }, "text").slides;
    expect([slide.section, slide.label]).toEqual([section, label]);
  });

  it("numbers verses without a number in file order", () => {
    const song: NeutralSong = { title: "T", verses: [verse("a", "verse", ["x"]), verse("r", "chorus", ["y"]), verse("b", "verse", ["z"])], verseOrder: ["b", "r", "a"] };
    expect(labels(song)).toEqual(["Couplet 2", "Refrain", "Couplet 1"]);
  });
});
