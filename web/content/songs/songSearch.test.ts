import { describe, expect, it } from "vitest";
import { songBookLabel, songFactsLine, songMatches, songSearchText } from "./songSearch";
import type { SongFacts } from "../model";

const song = (facts: SongFacts) => ({ song: facts });

describe("songMatches", () => {
  const jem = song({ book: "JEM", number: "123", authors: ["Edmond Budry"] });
  const alleluia = song({ book: "Alléluia", number: "36-12" });
  const arc = song({ book: "Arc-en-Ciel", number: "045" });
  const toi = song({ book: "AEC", number: "45" });

  it.each([
    [jem, "JEM 123", true],
    [jem, "jem123", true],
    [jem, "JEM n° 123", true],
    [jem, "J'aime l'Éternel 123", true],
    [jem, "JEM 12", false],
    [jem, "JEM 1234", false],
    [jem, "ALL 123", false],
    [alleluia, "ALL 36-12", true],
    [alleluia, "alleluia 36.12", true],
    [alleluia, "Allél 36/12", true],
    [alleluia, "ALL 36", false],
    [alleluia, "ALL 12", false],
    [arc, "Arc-en-Ciel 45", true],
    [arc, "arc en ciel 45", true],
    [arc, "AEC 45", true],
    [toi, "Arc-en-ciel 045", true],
    [jem, "123", false],
    [song({ number: "123" }), "JEM 123", false],
    [song({}), "JEM 123", false],
  ])("%j for %j: %s", (item, query, expected) => {
    expect(songMatches(item, query)).toBe(expected);
  });

  it.each([
    ["budry", true],
    ["Edmond BUDRY", true],
    ["édmond", true],
    ["Budry Newton", false],
    ["e", false],
    ["", false],
  ])("author query %j: %s", (query, expected) => {
    expect(songMatches(jem, query)).toBe(expected);
  });

  it("finds nothing in an item without song facts", () => {
    expect(songMatches({}, "JEM 123")).toBe(false);
    expect(songMatches({}, "Budry")).toBe(false);
  });
});

it.each([
  [{ book: "JEM", number: "123" }, "JEM 123"],
  [{ book: "Alléluia" }, "Alléluia"],
  [{ number: "12" }, ""],
])("songBookLabel(%j) is %j", (facts, label) => {
  expect(songBookLabel(facts)).toBe(label);
});

it.each([
  [{ book: "AEC", number: "45", authors: ["Anonyme"] }, "Arc-en-Ciel 45 AEC 45 AC 45 Anonyme"],
  [{ book: "Recueil du Réveil", number: "7" }, "Recueil du Réveil 7"],
  [{ authors: ["A", "B"] }, "A B"],
  [{}, ""],
])("songSearchText(%j) is %j", (facts, text) => {
  expect(songSearchText(facts)).toBe(text);
});

it.each([
  [{ authors: ["Edmond Budry"], copyright: "Domaine public", ccli: "22025", book: "JEM", number: "123" }, "Edmond Budry · © Domaine public · CCLI 22025 · JEM 123"],
  [{ copyright: "© 1985 Éditions" }, "© 1985 Éditions"],
  [{ ccli: "1" }, "CCLI 1"],
  [{}, ""],
])("songFactsLine(%j) is %j", (facts, line) => {
  expect(songFactsLine(facts)).toBe(line);
});
