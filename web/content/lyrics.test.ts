import { describe, expect, it } from "vitest";
import { DEMO_SONG_TEXT } from "./demo";
import {
  blockFingerprint,
  chunkLines,
  cutLongSentence,
  lyricsToText,
  parseSectionHeader,
  songFromText,
  splitLyrics,
  wrapWords,
} from "./lyrics";

const labels = (text: string, options = {}) => splitLyrics(text, options).slides.map((slide) => slide.label);

describe("parseSectionHeader", () => {
  it.each([
    ["Couplet 1", { section: "verse", number: 1 }],
    ["Pré-refrain", { section: "prechorus" }],
    ["pré-refrain", { section: "prechorus" }],
    ["Pre-chorus", { section: "prechorus" }],
    ["Refrain - Tu es", { section: "chorus", rest: "Tu es" }],
    ["Fin - merci", { section: "outro", rest: "merci" }],
    ["[C]", { section: "chorus" }],
    ["(C)", { section: "chorus" }],
    ["C:", { section: "chorus" }],
    ["C2", { section: "verse", number: 2 }],
    ["C1", { section: "verse", number: 1 }],
    ["V2", { section: "verse", number: 2 }],
    ["R:", { section: "chorus" }],
    ["[R]", { section: "chorus" }],
    ["[B]", { section: "bridge" }],
    ["  Strophe 12 : Le jour se lève", { section: "verse", number: 12, rest: "Le jour se lève" }],
    ["BRIDGE", { section: "bridge" }],
    ["Interlude", { section: "tag" }],
    ["Coda", { section: "outro" }],
  ])("%s is a header", (line, header) => {
    expect(parseSectionHeader(line)).toEqual(header);
  });

  it.each(["R", "V", "Bridge x2", "Refrain (x2)", "1er couplet", "Couplet 123", "Il est vivant", `Refrain ${"x".repeat(60)}`])(
    "%s is a lyric line",
    (line) => {
      expect(parseSectionHeader(line)).toBeUndefined();
    },
  );
});

describe("chunkLines and fingerprints", () => {
  it.each([
    [4, [4]],
    [5, [3, 2]],
    [6, [3, 3]],
    [7, [4, 3]],
    [9, [3, 3, 3]],
    [10, [4, 4, 2]],
  ])("%i lines cut evenly into %j", (count, sizes) => {
    const lines = Array.from({ length: count }, (_, i) => `l${i}`);
    const chunks = chunkLines(lines, 4);
    expect(chunks.map((chunk) => chunk.length)).toEqual(sizes);
    expect(chunks.flat()).toEqual(lines);
  });

  it.each([0, -2, Number.NaN])("falls back to one line per slide for a limit of %d", (maxLines) => {
    expect(chunkLines(["a", "b", "c"], maxLines)).toEqual([["a"], ["b"], ["c"]]);
    expect(labels("a\nb", { maxLines })).toEqual(["Couplet 1 (1/2)", "Couplet 1 (2/2)"]);
  });

  it("ignores case, accents and punctuation", () => {
    expect(blockFingerprint(["Élève-toi, ô mon âme !", "Chante"])).toBe(blockFingerprint(["eleve toi o mon ame", "chante."]));
    expect(blockFingerprint(["Élève-toi"])).not.toBe(blockFingerprint(["Élève-moi"]));
  });
});

describe("splitLyrics in song mode", () => {
  it("labels the demonstration song and repeats header-only sections", () => {
    const split = splitLyrics(DEMO_SONG_TEXT);
    expect(split.title).toBe("Tu es la lumière");
    expect(split.mode).toBe("song");
    expect(split.slides.map((slide) => slide.label)).toEqual([
      "Couplet 1",
      "Pré-refrain",
      "Refrain",
      "Couplet 2",
      "Pré-refrain",
      "Refrain",
      "Pont",
      "Refrain",
    ]);
    const [, pre, chorus, , pre2, chorus2, , chorus3] = split.slides;
    expect(pre.lines).toHaveLength(2);
    expect(chorus.lines).toHaveLength(4);
    expect(pre2.lines).toEqual(pre.lines);
    expect(chorus2.lines).toEqual(chorus.lines);
    expect(chorus3.lines).toEqual(chorus.lines);
    expect(chorus.lines[0]).toBe(chorus.lines[2]);
  });

  it("finds the chorus by repetition when there is no header", () => {
    const text = [
      "Titre : Mon chant",
      "Un matin clair\nLe ciel s'ouvre",
      "Gloire, gloire !\nAlléluia",
      "Le soir descend\nLa paix demeure",
      "GLOIRE gloire\nalleluia.",
    ].join("\n\n");
    const split = splitLyrics(text);
    expect(split.title).toBe("Mon chant");
    expect(split.slides.map((slide) => [slide.section, slide.label])).toEqual([
      ["verse", "Couplet 1"],
      ["chorus", "Refrain"],
      ["verse", "Couplet 2"],
      ["chorus", "Refrain"],
    ]);
  });

  it("gives a returning verse its earlier label without advancing the count", () => {
    const text = ["A un\nA deux", "B un\nB deux", "A un\nA deux\nA trois", "C un"].join("\n\n");
    expect(labels(text)).toEqual(["Couplet 1", "Couplet 2", "Couplet 1", "Couplet 3"]);
  });

  it("continues numbering after an explicit verse and repeats it by header", () => {
    const text = ["Couplet 2\nDeux un\nDeux deux", "Sans titre un\nSans titre deux", "Couplet 2"].join("\n\n");
    const slides = splitLyrics(text).slides;
    expect(slides.map((slide) => slide.label)).toEqual(["Couplet 2", "Couplet 3", "Couplet 2"]);
    expect(slides[2].lines).toEqual(["Deux un", "Deux deux"]);
  });

  it("drops a header alone with nothing to repeat", () => {
    expect(labels("Refrain\n\nCouplet 1\nUne ligne")).toEqual(["Couplet 1"]);
  });

  it("marks the chunks of a long section", () => {
    const lines = Array.from({ length: 10 }, (_, i) => `Ligne ${i + 1}`);
    const slides = splitLyrics(`Couplet 1\n${lines.join("\n")}`).slides;
    expect(slides.map((slide) => [slide.label, slide.lines.length])).toEqual([
      ["Couplet 1 (1/3)", 4],
      ["Couplet 1 (2/3)", 4],
      ["Couplet 1 (3/3)", 2],
    ]);
  });

  it("removes list numbers but keeps numbers that belong to the text", () => {
    expect(splitLyrics("1. Ligne\n2) Ligne\n1.5 litre").slides[0].lines).toEqual(["Ligne", "Ligne", "1.5 litre"]);
  });

  it("takes a title only from a one-line first block of several that is no header", () => {
    expect(splitLyrics("Une seule ligne").title).toBeUndefined();
    expect(labels("Une seule ligne")).toEqual(["Couplet 1"]);
    // Read as a header alone, which has nothing to repeat yet.
    const headed = splitLyrics("Refrain\n\nLa suite\nencore");
    expect(headed.title).toBeUndefined();
    expect(headed.slides.map((slide) => [slide.label, slide.lines])).toEqual([["Couplet 1", ["La suite", "encore"]]]);
  });

  it.each([
    [60, "t".repeat(60)],
    [61, undefined],
  ])("takes a first line of %i characters as the title or not", (length, title) => {
    expect(splitLyrics(`${"t".repeat(length)}\n\nUne ligne`).title).toBe(title);
  });

  it("normalises line ends and returns nothing for blank text", () => {
    expect(splitLyrics("Titre\r\n\r\nUn  \rDeux\t").slides[0].lines).toEqual(["Un", "Deux"]);
    expect(splitLyrics("  \n\n \t\n", { mode: "prose" })).toEqual({ mode: "song", slides: [] });
  });

  it("numbers labelled non-verse sections", () => {
    expect(labels("Refrain 2\nUn\n\nIntro\nDeux")).toEqual(["Refrain 2", "Intro"]);
  });
});

describe("prose", () => {
  const long = (n: number) => `${"mot ".repeat(30)}${n}`.padEnd(95, "x");

  it("needs a strict majority of long lines", () => {
    expect(splitLyrics([long(1), long(2), "court", "court"].join("\n")).mode).toBe("song");
    expect(splitLyrics([long(1), long(2), long(3), "court"].join("\n")).mode).toBe("prose");
    expect(splitLyrics(["Couplet 1", long(1), long(2), long(3)].join("\n")).mode).toBe("song");
  });

  it("packs sentences per block into wrapped slides", () => {
    const first = "Première phrase assez longue pour remplir. ".repeat(5).trim();
    const second = "Un autre paragraphe commence ici.";
    const split = splitLyrics(`${first}\n\n${second}`, { mode: "prose" });
    expect(split.slides.map((slide) => slide.label)).toEqual(["Texte 1", "Texte 2", "Texte 3"]);
    for (const slide of split.slides) {
      expect(slide.section).toBe("announcement");
      for (const line of slide.lines) expect(line.length).toBeLessThanOrEqual(48);
      expect(slide.lines.join(" ").length).toBeLessThanOrEqual(180);
    }
    // The second block never shares a slide with the first.
    expect(split.slides[2].lines.join(" ")).toBe(second);
  });

  it.each([
    [20, ["Un deux trois. Bien."]],
    [19, ["Un deux trois.", "Bien."]],
  ])("packs 20 characters of sentences with a limit of %i into %j", (maxChars, slides) => {
    const split = splitLyrics("Un deux trois. Bien.", { mode: "prose", maxChars });
    expect(split.slides.map((slide) => slide.lines.join(" "))).toEqual(slides);
  });

  it("cuts a sentence without break hard at the limit plus one", () => {
    const pieces = cutLongSentence("a".repeat(200), 180);
    expect(pieces.map((piece) => piece.length)).toEqual([181, 19]);
  });

  it("cuts a negative limit like a limit of 0", () => {
    expect(cutLongSentence("ab cd", -5)).toEqual(["a", "b", "c", "d"]);
    expect(cutLongSentence("ab cd", 0)).toEqual(["a", "b", "c", "d"]);
  });

  it("cuts after a comma in the second half, else at a space", () => {
    const sentence = `${"a".repeat(120)}, ${"b".repeat(100)}`;
    expect(cutLongSentence(sentence, 180)).toEqual([`${"a".repeat(120)},`, "b".repeat(100)]);
    const early = `${"a".repeat(40)}, ${"b".repeat(100)} ${"c".repeat(60)}`;
    expect(cutLongSentence(early, 180)).toEqual([`${"a".repeat(40)}, ${"b".repeat(100)}`, "c".repeat(60)]);
  });

  it("keeps an over-long word whole on its own line", () => {
    const word = "x".repeat(60);
    expect(wrapWords(`un ${word} deux`)).toEqual(["un", word, "deux"]);
  });

  it("drops a leading ellipsis and keeps closing quotes with their sentence", () => {
    const split = splitLyrics(`…${"Il dit « Oui. » ".repeat(12)}Fin`, { mode: "prose", maxChars: 40 });
    expect(split.slides[0].lines.join(" ")).toBe("Il dit « Oui. » Il dit « Oui. »");
    for (const slide of split.slides) expect(slide.lines[0]).not.toMatch(/^»/);
    const straight = splitLyrics('Il dit "Oui." Il part. "Viens." Fin.', { mode: "prose", maxChars: 20 });
    expect(straight.slides.map((slide) => slide.lines.join(" "))).toEqual(['Il dit "Oui."', 'Il part. "Viens."', "Fin."]);
  });
});

describe("songFromText and lyricsToText", () => {
  it("round-trips the sections of a song", () => {
    const song = songFromText(DEMO_SONG_TEXT);
    expect(song.kind).toBe("song");
    expect(song.title).toBe("Tu es la lumière");
    expect(new Set(song.slides.map((slide) => slide.id)).size).toBe(8);
    const again = splitLyrics(lyricsToText(song));
    expect(again.title).toBe(song.title);
    expect(again.slides.map((slide) => [slide.label, slide.lines])).toEqual(
      song.slides.map((slide) => [slide.label, slide.text.lines]),
    );
  });

  it("joins the chunks of one section under one header", () => {
    const lines = Array.from({ length: 6 }, (_, i) => `L${i}`);
    const song = songFromText(`Chant\n\nRefrain\n${lines.join("\n")}`);
    expect(song.slides).toHaveLength(2);
    expect(lyricsToText(song)).toBe(`Chant\n\nRefrain\n${lines.join("\n")}`);
  });

  it("uses the default title and keeps prose labels as plain lines", () => {
    const prose = songFromText(`${"Une phrase qui dure assez longtemps pour compter comme de la prose ici et là. ".repeat(2)}`);
    expect(prose.title).toBe("Nouveau chant");
    expect(prose.slides[0].label).toBe("Texte 1");
    const text = lyricsToText(prose);
    expect(text.split("\n")).toContain("Texte 1");
    expect(parseSectionHeader("Texte 1")).toBeUndefined();
  });
});
