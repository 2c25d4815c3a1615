import { describe, expect, it } from "vitest";
import { foldAccents } from "./foldAccents";

describe("foldAccents", () => {
  it.each([
    ["capitals with accents", "ÉGLISE Ça Ô", "eglise ca o"],
    ["already decomposed marks", "e\u0301le\u0300ve", "eleve"],
    ["a cedilla and a tilde", "Français, Señor", "francais, senor"],
    ["ligatures kept, lower-cased", "Cœur ŒUVRE Æon", "cœur œuvre æon"],
    ["both apostrophes kept", "L'Éternel l’Éternel", "l'eternel l’eternel"],
    ["the dotted capital I", "İsaac", "isaac"],
    ["sharp s and compatibility ligatures kept", "Straße ﬁn", "straße ﬁn"],
    ["marks outside the Latin block dropped too", "שָׁלוֹם e\u20dd", "שלום e"],
    ["digits, punctuation and blanks untouched", "Ps 23:1 — « 1re »", "ps 23:1 — « 1re »"],
  ])("%s", (_, text, folded) => {
    expect(foldAccents(text)).toBe(folded);
  });
});
