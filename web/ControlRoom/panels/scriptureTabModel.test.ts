import { describe, expect, it } from "vitest";
import { makeDemoBibles } from "../../content/bible/demoBibles";
import { DefaultBiblePrefs, type BiblePrefs } from "../../content/model";
import { mainVersion, markedRuns, panelLookup, panelReference, steppedChapter, topicCards } from "./scriptureTabModel";

const [lsg, kjv] = makeDemoBibles();
const installed = [kjv, lsg];
const prefs = (patch: Partial<BiblePrefs> = {}): BiblePrefs => ({ ...DefaultBiblePrefs, ...patch });

/** A lookup as the panel lists it: slide labels, with "+" where a second column stands. */
function listed(reference: string, patch: Partial<BiblePrefs>, grouped: boolean, bibles = installed): string[] | string {
  const lookup = panelLookup(reference, bibles, prefs(patch), grouped);
  if (lookup.error !== undefined) return lookup.error;
  return lookup.slides.map((slide) => slide.label + (slide.secondary ? ` + ${slide.secondary.reference} ${slide.secondary.version}` : ""));
}

describe("derived values", () => {
  it.each([
    ["the preferred primary", prefs(), "LSG"],
    ["the first installed when the primary is missing", prefs({ primary: "NEG" }), "KJV"],
    ["KJV when preferred", prefs({ primary: "KJV" }), "KJV"],
  ])("main version: %s", (_, preferences, code) => {
    expect(mainVersion(installed, preferences)?.code).toBe(code);
  });

  it("no main version and the settings hint without any version", () => {
    expect(mainVersion([], prefs())).toBeUndefined();
    expect(listed("Jn 3:16", {}, false, [])).toBe("Aucune Bible installée : importez-en une dans Réglages.");
  });

  it.each([
    ["first show: three slides beside KJV", "Jn 3:16-18", {}, false, ["Jean 3:16 + John 3:16 KJV", "Jean 3:17 + John 3:17 KJV", "Jean 3:18 + John 3:18 KJV"]],
    ["one verse a slide without a second version", "Ps 23", { secondary: null }, false, ["Psaumes 23:1", "Psaumes 23:2", "Psaumes 23:3", "Psaumes 23:4", "Psaumes 23:5", "Psaumes 23:6"]],
    ["grouped, 260 characters", "Ps 23", { secondary: null }, true, ["Psaumes 23:1-3", "Psaumes 23:4-5", "Psaumes 23:6"]],
    ["second version equal to the main one", "Jn 3:16", { secondary: "LSG" }, false, ["Jean 3:16"]],
    ["KJV as main, LSG beside", "Jn 3:16", { primary: "KJV", secondary: "LSG" }, false, ["Jean 3:16 + Jean 3:16 LSG"]],
    ["a version typed after the reference", "Jn 3:16 kjv", { secondary: null }, false, ["Jean 3:16"]],
    ["missing passage", "Ps 22", {}, false, "Psaumes 22 n'est pas dans LSG (extraits de démonstration : importez la version complète)."],
    ["not a reference", "Tobie 1", {}, false, "Référence non reconnue : « Tobie 1 »"],
  ])("lookup: %s", (_, reference, patch, grouped, expected) => {
    expect(listed(reference, patch, grouped)).toEqual(expected);
  });

  it("titles the first show's item", () => {
    expect(panelLookup("Jn 3:16-18", installed, prefs(), false).title).toBe("Jean 3:16-18 · LSG + KJV");
  });

  it.each([
    ["Jn 3:16 kjv", { book: "John", chapter: 3, version: "KJV" }],
    ["Psaumes 23", { book: "Ps", chapter: 23, version: undefined }],
    ["n'importe quoi", undefined],
  ])("parsed reference of %s", (text, expected) => {
    const ref = panelReference(text, installed);
    expect(ref && { book: ref.book.id, chapter: ref.chapter, version: ref.version }).toEqual(expected);
  });
});

describe("chapter steps stay inside the main version's chapters", () => {
  it.each([
    ["Ps 23", 1, "Psaumes 23"], // the demo LSG has 23 chapters of Psalms
    ["Ps 23", -1, "Psaumes 22"],
    ["Jn 3:16-18", 1, "Jean 4"],
    ["Gn 1", -1, "Genèse 1"],
    ["Tobie 1", 1, undefined],
  ] as const)("%s, step %i → %s", (reference, step, expected) => {
    expect(steppedChapter(panelReference(reference, installed), lsg, step)).toBe(expected);
  });

  it("Psalm 22, reached by the step back, is the missing-passage error", () => {
    expect(listed(steppedChapter(panelReference("Ps 23", installed), lsg, -1)!, {}, false)).toBe(
      "Psaumes 22 n'est pas dans LSG (extraits de démonstration : importez la version complète).",
    );
  });

  it("a book the version lacks steps to chapter 1, and nothing without a version", () => {
    expect(steppedChapter(panelReference("Ruth 3", installed), lsg, 1)).toBe("Ruth 1");
    expect(steppedChapter(panelReference("Ps 23", installed), undefined, 1)).toBeUndefined();
  });
});

describe("topic cards", () => {
  it("label each reference in French and show its first verse, or that it is absent", () => {
    const cards = topicCards(lsg);
    expect(cards.map((card) => card.topic)).toEqual(["Amour", "Foi", "Paix", "Espérance", "Force", "Pardon", "Joie", "Salut", "Louange", "Berger"]);
    const shepherd = cards[9].entries;
    expect(shepherd[0]).toEqual({ reference: "Ps 23:1-6", label: "Psaumes 23:1-6", firstVerse: lsg.books.Ps[22][0] });
    expect(cards[1].entries[0]).toMatchObject({ label: "Hébreux 11:1", firstVerse: lsg.books.Heb[10][0] });
    expect(cards[1].entries[2]).toEqual({ reference: "Rm 10:17", label: "Romains 10:17", firstVerse: "— (absent de cette version)" });
    expect(topicCards(undefined)[0].entries.every((entry) => entry.firstVerse === "— (absent de cette version)")).toBe(true);
  });
});

describe("marked runs", () => {
  const marked = (text: string, query: string) => markedRuns(text, query).filter((run) => run.marked).map((run) => run.text);

  it.each([
    ["accents and case", "L'Éternel est mon berger", "eternel BERGER", ["Éternel", "berger"]],
    ["a ligature spelt out", "Que votre cœur ne se trouble point", "coeur", ["cœur"]],
    ["the ligature typed", "Mon Cœur, mon coeur", "cœur", ["Cœur", "coeur"]],
    ["a piece inside a word, every occurrence", "bergers et bergeries", "berg", ["berg", "berg"]],
    ["neighbouring terms join", "paix profonde", "paix pro", ["paix", "pro"]],
    ["one-letter terms ignored", "a la fin", "a", []],
    ["characters outside the basic plane stay whole", "𝔄 amen 𝔄", "amen", ["amen"]],
  ])("%s", (_, text, query, expected) => {
    expect(marked(text, query)).toEqual(expected);
  });

  it("gives back the whole text, runs in order", () => {
    const text = "L'Éternel est mon berger: je ne manquerai de rien.";
    const runs = markedRuns(text, "berger eternel");
    expect(runs.map((run) => run.text).join("")).toBe(text);
    expect(runs.map((run) => run.marked)).toEqual([false, true, false, true, false]);
  });
});
