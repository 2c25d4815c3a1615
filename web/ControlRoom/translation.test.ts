import { describe, expect, it } from "vitest";
import { previewSlides, splitPaste } from "./editing";
import { pairTranslation, translationToText } from "./translation";

const slidesOf = (text: string, maxLines = 4) => {
  const { split, chords } = splitPaste(text, { maxLines });
  return previewSlides(split, chords);
};
const lyrics = (...blocks: string[]) => blocks.join("\n\n");
const fr = ["fr", "en"] as [string, string];

// Each slide as "label: its first line | its translation's first line".
const rows = (text: string, translation: string, maxLines = 4) =>
  pairTranslation(slidesOf(text, maxLines), translation, fr).slides.map((slide) => `${slide.label}: ${slide.text.lines[0]} | ${slide.secondary?.lines[0] ?? "—"}`);

const Original = lyrics("Couplet 1\nÔ grâce immense\nqui m'a sauvé", "Refrain\nGloire à toi\nà jamais", "Couplet 2\nDans la nuit\nj'étais perdu", "Refrain");

describe("pairTranslation, section by section", () => {
  it.each([
    [
      "equal counts, named in English",
      Original,
      lyrics("Verse 1\nAmazing grace\nthat saved me", "Chorus\nGlory to you\nforever", "Verse 2\nIn the night\nI was lost", "Chorus"),
      ["Couplet 1: Ô grâce immense | Amazing grace", "Refrain: Gloire à toi | Glory to you", "Couplet 2: Dans la nuit | In the night", "Refrain: Gloire à toi | Glory to you"],
      null,
    ],
    [
      "a chorus written once takes its translation each time it is sung",
      Original,
      lyrics("Verse 1\nAmazing grace", "Chorus\nGlory to you", "Verse 2\nIn the night"),
      ["Couplet 1: Ô grâce immense | Amazing grace", "Refrain: Gloire à toi | Glory to you", "Couplet 2: Dans la nuit | In the night", "Refrain: Gloire à toi | Glory to you"],
      "Le texte compte 4 blocs, la traduction 3 blocs.",
    ],
    [
      "a missing verse stays alone",
      Original,
      lyrics("Verse 1\nAmazing grace", "Chorus\nGlory to you"),
      ["Couplet 1: Ô grâce immense | Amazing grace", "Refrain: Gloire à toi | Glory to you", "Couplet 2: Dans la nuit | —", "Refrain: Gloire à toi | Glory to you"],
      "Le texte compte 4 blocs, la traduction 2 blocs. Sans traduction : Couplet 2.",
    ],
    [
      "a chorus in the original only",
      Original,
      lyrics("Verse 1\nAmazing grace", "Verse 2\nIn the night"),
      ["Couplet 1: Ô grâce immense | Amazing grace", "Refrain: Gloire à toi | —", "Couplet 2: Dans la nuit | In the night", "Refrain: Gloire à toi | —"],
      "Le texte compte 4 blocs, la traduction 2 blocs. Sans traduction : Refrain.",
    ],
    [
      "a chorus in the translation only is left out and said",
      lyrics("Couplet 1\nÔ grâce immense", "Couplet 2\nDans la nuit"),
      lyrics("Verse 1\nAmazing grace", "Chorus\nGlory to you", "Verse 2\nIn the night"),
      ["Couplet 1: Ô grâce immense | Amazing grace", "Couplet 2: Dans la nuit | In the night"],
      "Le texte compte 2 blocs, la traduction 3 blocs. Non utilisé : Refrain.",
    ],
    [
      "no names on either side: in order",
      lyrics("Ô grâce immense\nqui m'a sauvé", "Dans la nuit\nj'étais perdu"),
      lyrics("Amazing grace\nthat saved me", "In the night\nI was lost"),
      ["Couplet 1: Ô grâce immense | Amazing grace", "Couplet 2: Dans la nuit | In the night"],
      null,
    ],
    [
      "a translation without names: its repeated block is the chorus",
      Original,
      lyrics("Amazing grace\nthat saved me", "Glory to you\nforever", "In the night\nI was lost", "Glory to you\nforever"),
      ["Couplet 1: Ô grâce immense | Amazing grace", "Refrain: Gloire à toi | Glory to you", "Couplet 2: Dans la nuit | In the night", "Refrain: Gloire à toi | Glory to you"],
      null,
    ],
    [
      "names that match nothing fall back to the order",
      lyrics("Pont\nTout est accompli", "Final\nAmen"),
      lyrics("It is finished\nat last", "Amen\nso be it"),
      ["Pont: Tout est accompli | It is finished", "Final: Amen | Amen"],
      null,
    ],
  ])("%s", (_name, text, translation, expected, notice) => {
    expect(rows(text, translation)).toEqual(expected);
    expect(pairTranslation(slidesOf(text), translation, fr).notice).toBe(notice);
  });

  it.each([
    ["the same line count: cut as the original", "Verse 1\none\ntwo\nthree\nfour\nfive\nsix", [["one", "two", "three"], ["four", "five", "six"]]],
    ["another line count: even pieces", "Verse 1\none\ntwo\nthree\nfour", [["one", "two"], ["three", "four"]]],
    ["fewer lines than slides: the last slide goes without", "Verse 1\none", [["one"], undefined]],
  ])("a section cut over two slides, %s", (_name, translation, expected) => {
    const text = "Couplet 1\nun\ndeux\ntrois\nquatre\ncinq\nsix";
    const { slides } = pairTranslation(slidesOf(text, 3), translation, fr);
    expect(slides.map((slide) => slide.label)).toEqual(["Couplet 1 (1/2)", "Couplet 1 (2/2)"]);
    expect(slides.map((slide) => slide.secondary?.lines)).toEqual(expected);
  });

  it("marks both languages on each slide and lists the pairs for the preview", () => {
    const { slides, pairs } = pairTranslation(slidesOf(lyrics("Couplet 1\nÔ grâce", "Refrain\nGloire")), "Verse 1\nAmazing grace", fr);
    expect(slides[0]).toMatchObject({ text: { lang: "fr" }, secondary: { lang: "en", lines: ["Amazing grace"] } });
    expect(pairs).toEqual([
      { label: "Couplet 1", first: "Ô grâce", second: "Amazing grace" },
      { label: "Refrain", first: "Gloire" },
    ]);
  });

  it("side by side is written on the translated slides only; stacked is left as the default", () => {
    const preview = slidesOf(lyrics("Couplet 1\nÔ grâce", "Refrain\nGloire"));
    expect(pairTranslation(preview, "Verse 1\nAmazing grace", fr, "split").slides.map((slide) => slide.dualLayout)).toEqual(["split", undefined]);
    expect(pairTranslation(preview, "Verse 1\nAmazing grace", fr).slides.map((slide) => slide.dualLayout)).toEqual([undefined, undefined]);
  });

  it("the editor's translation text pairs back to the same slides", () => {
    const { slides } = pairTranslation(slidesOf(Original), lyrics("Verse 1\nAmazing grace\nthat saved me", "Chorus\nGlory to you\nforever", "Verse 2\nIn the night\nI was lost"), fr);
    const again = pairTranslation(slidesOf(Original), translationToText({ slides }), fr);
    expect(again.slides.map((slide) => slide.secondary)).toEqual(slides.map((slide) => slide.secondary));
    expect(again.notice).toBeNull();
  });
});
