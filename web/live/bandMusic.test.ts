import { describe, expect, it } from "vitest";
import { bandKeyLine, semitonesText } from "./bandMusic";

describe("the band's key line", () => {
  it.each([
    [{ key: "G", transpose: 0, capo: 0 }, "en", "Tonalité\u00a0: G"],
    [{ key: "Bb", transpose: 2, capo: 0 }, "en", "Tonalité\u00a0: C"],
    [{ key: "G", transpose: 2, capo: 2 }, "en", "Tonalité\u00a0: A · Capo 2 (formes\u00a0: G)"],
    [{ key: "Am", transpose: -2, capo: 0 }, "en", "Tonalité\u00a0: Gm"],
    [{ key: "G", transpose: 0, capo: 0 }, "fr", "Tonalité\u00a0: Sol"],
    [{ key: "D", transpose: 1, capo: 3 }, "fr", "Tonalité\u00a0: Mi♭ · Capo 3 (formes\u00a0: Do)"],
    [{ transpose: 0, capo: 4 }, "en", "Capo 4"],
    [{ transpose: 0, capo: 0 }, "en", ""],
  ] as const)("%o in %s: %s", (music, notation, line) => {
    expect(bandKeyLine(music, notation)).toBe(line);
  });

  it("writes a transposition with its sign", () => {
    expect([5, 0, -3].map(semitonesText)).toEqual(["+5", "0", "−3"]);
  });
});
