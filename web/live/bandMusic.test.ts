import { describe, expect, it } from "vitest";
import { bandKeyLine, semitonesText } from "./bandMusic";

describe("the band's key line", () => {
  it.each([
    [{ key: "G", transpose: 0, capo: 0 }, "en", "Tonalité : G"],
    [{ key: "Bb", transpose: 2, capo: 0 }, "en", "Tonalité : C"],
    [{ key: "G", transpose: 2, capo: 2 }, "en", "Tonalité : A · Capo 2 (formes : G)"],
    [{ key: "Am", transpose: -2, capo: 0 }, "en", "Tonalité : Gm"],
    [{ key: "G", transpose: 0, capo: 0 }, "fr", "Tonalité : Sol"],
    [{ key: "D", transpose: 1, capo: 3 }, "fr", "Tonalité : Mi♭ · Capo 3 (formes : Do)"],
    [{ transpose: 0, capo: 4 }, "en", "Capo 4"],
    [{ transpose: 0, capo: 0 }, "en", ""],
  ] as const)("%o in %s: %s", (music, notation, line) => {
    expect(bandKeyLine(music, notation)).toBe(line);
  });

  it("writes a transposition with its sign", () => {
    expect([5, 0, -3].map(semitonesText)).toEqual(["+5", "0", "−3"]);
  });
});
