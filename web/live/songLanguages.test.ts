import { describe, expect, it } from "vitest";
import type { Slide } from "../content/model";
import { slideInLanguage, songLanguageFor, songLinesFor, type SongLanguageChoice } from "./songLanguages";

const bilingual: Slide = {
  id: "v1",
  kind: "song",
  section: "verse",
  label: "Couplet 1",
  text: { lines: ["Grâce infinie"], lang: "fr" },
  secondary: { lines: ["Amazing grace"], lang: "en" },
};
const alone: Slide = { ...bilingual, secondary: undefined };
const blankTranslation: Slide = { ...bilingual, secondary: { lines: [""], lang: "en" } };
const scripture: Slide = { ...bilingual, kind: "scripture", section: "scripture" };

describe("songLinesFor", () => {
  it.each<[string, Slide, SongLanguageChoice, ReturnType<typeof songLinesFor>]>([
    ["both languages", bilingual, "both", { lines: ["Grâce infinie"], second: ["Amazing grace"] }],
    ["the first alone", bilingual, "first", { lines: ["Grâce infinie"] }],
    ["the second alone", bilingual, "second", { lines: ["Amazing grace"] }],
    ["no translation, both asked: the original alone", alone, "both", { lines: ["Grâce infinie"] }],
    ["no translation, second asked: the original still", alone, "second", { lines: ["Grâce infinie"] }],
    ["a blank translation counts as none", blankTranslation, "second", { lines: ["Grâce infinie"] }],
    ["scripture keeps its own two versions", scripture, "first", { lines: ["Grâce infinie"] }],
  ])("%s", (_name, slide, choice, expected) => {
    expect(songLinesFor(slide, choice)).toEqual(expected);
  });
});

describe("slideInLanguage", () => {
  it("gives the one-language record the renderers already draw, in the language shown", () => {
    expect(slideInLanguage(bilingual, "second")).toEqual({ ...alone, text: { lines: ["Amazing grace"], lang: "en" } });
    expect(slideInLanguage(bilingual, "both")).toEqual(bilingual);
  });

  it("hands back scripture and one-language slides untouched", () => {
    expect(slideInLanguage(scripture, "first")).toBe(scripture);
    expect(slideInLanguage(alone, "second")).toBe(alone);
  });
});

it("a screen left out of the choices, or given an unknown one, shows both", () => {
  expect(songLanguageFor(undefined, "main")).toBe("both");
  expect(songLanguageFor({ stream: "first" }, "main")).toBe("both");
  expect(songLanguageFor({ main: "fr" as never }, "main")).toBe("both");
  expect(songLanguageFor({ remote: "second" }, "remote")).toBe("second");
});
