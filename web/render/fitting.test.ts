import { describe, expect, it } from "vitest";
import type { Slide } from "../content/model";
import {
  BANNER_WIDTH,
  bannerText,
  BILINGUAL_GAP,
  countdownRemaining,
  fitBilingualSong,
  fitScriptureFontSize,
  fitSongFontSize,
  formatMinSec,
  packLines,
  SONG_SECOND_FACTOR,
  wrapLines,
} from "./fitting";

const repeat = (n: number, chars: number) => Array.from({ length: n }, () => "x".repeat(chars));

/** Three-letter words separated by single spaces, exactly `length` characters long. */
function threeLetterText(length: number): string {
  const words = Math.ceil((length + 1) / 4);
  const text = Array.from({ length: words }, () => "abc").join(" ").slice(0, length);
  expect(text.length).toBe(length);
  return text;
}

describe("fitSongFontSize on the song canvas (1600 × 820)", () => {
  it.each([
    ["four lines of 40", repeat(4, 40), 80],
    ["two lines of 37 (86.49 rounded)", repeat(2, 37), 86],
    ["eight lines of 20 (height bound)", repeat(8, 20), 84],
    ["one line of 10 (ceiling)", repeat(1, 10), 112],
    ["no lines", [], 112],
    ["one line of 200 (floor)", repeat(1, 200), 34],
  ])("%s → %i px", (_name, lines, size) => {
    expect(fitSongFontSize(lines, 1600, 820)).toBe(size);
  });

  it("rounds halves upward", () => {
    // Two characters: widthCap = maxWidth exactly, so 60.5 is a half.
    expect(fitSongFontSize(["ab"], 60.5, 1000)).toBe(61);
    expect(fitSongFontSize(["ab"], 60.49, 1000)).toBe(60);
  });
});

describe("wrapLines", () => {
  it.each([
    ["keeps short lines whole and never joins them", ["un deux", "trois"], 10, ["un deux", "trois"]],
    ["splits greedily at spaces", ["aa bb cc dd"], 5, ["aa bb", "cc dd"]],
    ["a word longer than the limit stays whole on its own line", ["a verylongword b"], 5, ["a", "verylongword", "b"]],
    ["a line exactly at the limit is kept", ["abcde"], 5, ["abcde"]],
    ["empty lines are kept", ["", "ab"], 5, ["", "ab"]],
  ])("%s", (_name, lines, max, expected) => {
    expect(wrapLines({ lines }, max)).toEqual(expected);
  });
});

describe("fitScriptureFontSize", () => {
  it.each([
    [299, 72],
    [599, 52],
    [1199, 34],
    [2400, 30],
  ])("single layout, %i characters of three-letter words → %i px", (length, size) => {
    expect(fitScriptureFontSize({ lines: [threeLetterText(length)] }, 1560, 680, 84)).toBe(size);
  });

  it("the same 299 characters give 48 px in split and 52 px in stacked", () => {
    const block = { lines: [threeLetterText(299)] };
    expect(fitScriptureFontSize(block, 760, 700, 72)).toBe(48);
    expect(fitScriptureFontSize(block, 1560, 380, 64)).toBe(52);
  });

  it("starts at 96 by default and stops at 30 even when nothing fits", () => {
    expect(fitScriptureFontSize({ lines: ["court"] }, 1560, 680)).toBe(96);
    expect(fitScriptureFontSize({ lines: repeat(50, 3) }, 1560, 100)).toBe(30);
  });
});

describe("countdownRemaining and formatMinSec", () => {
  const live = 1_700_000_000_000;
  it.each([
    ["at the moment it goes live", 300, 0, 300, "5:00"],
    ["299.2 s later", 300, 299_200, 1, "0:01"],
    ["exactly at the end", 300, 300_000, 0, "0:00"],
    ["long after the end, never negative", 300, 900_000, 0, "0:00"],
    ["without a duration", undefined, 0, 0, "0:00"],
    ["on a reader whose clock is behind", 300, -2_000, 302, "5:02"],
  ])("%s", (_name, countdownSec, elapsed, remaining, text) => {
    const got = countdownRemaining({ countdownSec }, live + elapsed, live);
    expect(got).toBe(remaining);
    expect(formatMinSec(got)).toBe(text);
  });

  it("a thumbnail (now and programAt 0) is frozen at the full duration", () => {
    expect(countdownRemaining({ countdownSec: 300 }, 0, 0)).toBe(300);
  });

  it.each([
    [0, "0:00"],
    [59, "0:59"],
    [60, "1:00"],
    [3725, "62:05"],
  ])("formatMinSec(%i) = %s", (s, text) => {
    expect(formatMinSec(s)).toBe(text);
  });
});

describe("bannerText", () => {
  const song = (lines: string[]): Slide => ({ id: "s", kind: "song", section: "verse", label: "Couplet 1", text: { lines } });
  const chars = (n: number) => "y".repeat(n);

  it.each([
    ["150 characters in two lines", [chars(75), chars(74)], 50],
    ["the same characters in three lines", [chars(50), chars(50), chars(48)], 42],
    ["161 characters", [chars(80), chars(80)], 40],
    ["261 characters", [chars(130), chars(130)], 34],
  ])("%s", (_name, lines, size) => {
    expect(bannerText(song(lines))?.size).toBe(size);
  });

  it("counts the secondary line towards the total and takes the scripture heading from the reference", () => {
    const slide: Slide = {
      id: "j",
      kind: "scripture",
      section: "scripture",
      label: "Jean 3:16",
      text: { lines: [chars(100)], reference: "Jean 3:16", version: "LSG" },
      secondary: { lines: [chars(61)], reference: "John 3:16", version: "KJV" },
    };
    expect(bannerText(slide)).toEqual({ heading: "Jean 3:16", bodyLines: [chars(100)], secondLine: chars(61), size: 40 });
  });

  it("uses the title of an announcement, the label otherwise, and nothing for a countdown", () => {
    const announcement: Slide = { id: "a", kind: "announcement", section: "announcement", label: "Texte 1", title: "Cette semaine", text: { lines: ["Repas"] } };
    expect(bannerText(announcement)?.heading).toBe("Cette semaine");
    expect(bannerText(song(["a"]))?.heading).toBe("Couplet 1");
    expect(bannerText({ id: "c", kind: "countdown", section: "countdown", label: "5:00", countdownSec: 300, text: { lines: [] } })).toBeNull();
  });
});

describe("fitBilingualSong on the song canvas (1600 × 820)", () => {
  const lines = (lengths: number[]) => lengths.map((n) => threeLetterText(n));
  // What the page does with the sizes: wrap at the column's width, stack or put side by side.
  function drawnHeights(first: string[], second: string[], layout: "split" | "stacked") {
    const { size, secondSize } = fitBilingualSong(first, second, layout);
    const column = layout === "split" ? 760 : 1600;
    const height = (block: string[], at: number) => wrapLines({ lines: block }, Math.floor(column / (at * 0.5))).length * at * 1.22;
    return { size, secondSize, a: height(first, size), b: height(second, secondSize) };
  }

  it.each([
    // layout, first line lengths, second line lengths, size
    ["stacked", [30, 30, 30, 30], [30, 30, 30, 30], 86],
    ["stacked", [12, 10], [14, 11], 96],
    ["stacked", [40, 40, 40, 40], [48, 44, 50, 46], 78],
    ["stacked", [60, 60, 60, 60, 60, 60], [60, 60, 60, 60, 60, 60], 54],
    ["stacked", [90, 90, 90, 90], [95, 95, 95, 95], 42],
    ["split", [30, 30, 30, 30], [30, 30, 30, 30], 84],
    ["split", [12, 10], [14, 11], 96],
    ["split", [60, 60, 60, 60], [70, 70, 70, 70], 56],
    ["stacked", [30, 30], [], 96],
  ] as const)("%s, %j over %j → %i px, both blocks inside the canvas", (layout, first, second, size) => {
    const got = drawnHeights(lines([...first]), lines([...second]), layout);
    expect(got.size).toBe(size);
    expect(got.secondSize).toBeCloseTo(size * SONG_SECOND_FACTOR);
    if (layout === "split") expect(Math.max(got.a, got.b)).toBeLessThanOrEqual(820);
    else expect(got.a + BILINGUAL_GAP + got.b).toBeLessThanOrEqual(820);
  });

  it("the translation is never set larger than the song", () => {
    const { size, secondSize } = fitBilingualSong(["a"], [threeLetterText(40)], "stacked");
    expect(secondSize).toBeLessThan(size);
  });
});

describe("bannerText for a bilingual song", () => {
  const chars = (n: number) => "y".repeat(n);
  const slide = (first: string[], second: string[]): Slide => ({
    id: "b",
    kind: "song",
    section: "verse",
    label: "Couplet 1",
    text: { lines: first, lang: "fr" },
    secondary: { lines: second, lang: "en" },
  });

  it.each([
    ["two lines of each stay as they are", ["a b", "c d"], ["e f", "g h"], ["a b", "c d"], ["e f", "g h"]],
    ["four lines of each become two, nothing dropped", ["un", "deux", "trois", "quatre"], ["one", "two", "three", "four"], ["un deux", "trois quatre"], ["one two", "three four"]],
    ["three lines give two and one", ["un", "deux", "trois"], ["one"], ["un deux", "trois"], ["one"]],
    ["blank lines are not counted", ["un", "", "deux"], ["one", "", "two"], ["un", "deux"], ["one", "two"]],
  ])("%s", (_name, first, second, body, translated) => {
    const text = bannerText(slide(first, second));
    expect(text?.bodyLines).toEqual(body);
    expect(text?.secondLines).toEqual(translated);
    expect(text?.secondLine).toBeNull();
  });

  it.each([
    ["short lines take the largest size", [chars(20), chars(20)], [chars(20), chars(20)], 46],
    ["four lines of 40 fit the width once packed", [chars(40), chars(40), chars(40), chars(40)], [chars(40), chars(40), chars(40), chars(40)], 40],
    ["a long translation sets the size", [chars(20)], [chars(120)], 33],
    ["very long lines stop at the floor", [chars(200)], [chars(200)], 26],
  ])("%s", (_name, first, second, size) => {
    const text = bannerText(slide(first, second))!;
    expect(text.size).toBe(size);
    const widest = Math.max(...text.bodyLines.map((line) => line.length * size), ...text.secondLines!.map((line) => line.length * size * SONG_SECOND_FACTOR)) * 0.5;
    if (size > 26) expect(widest).toBeLessThanOrEqual(BANNER_WIDTH);
  });

  it("a song slide whose translation is empty keeps the one-language band", () => {
    expect(bannerText(slide(["a", "b"], ["", ""]))).toEqual({ heading: "Couplet 1", bodyLines: ["a", "b"], secondLine: null, size: 50 });
  });

  it("packLines keeps every line when there are few enough", () => {
    expect(packLines(["a", "b"], 2)).toEqual(["a", "b"]);
    expect(packLines(["a", "b", "c", "d", "e"], 2)).toEqual(["a b c", "d e"]);
  });
});
