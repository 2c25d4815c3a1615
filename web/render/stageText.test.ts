import { describe, expect, it } from "vitest";
import type { Slide } from "../content/model";
import { fitStageTextSize, formatClock, stageCurrentText, stageNextText } from "./stageText";

const announcement: Slide = {
  id: "a",
  kind: "announcement",
  section: "announcement",
  label: "Texte 1",
  title: "Cette semaine",
  text: { lines: ["Repas partagé", "", "Répétition jeudi"] },
};
const countdown: Slide = {
  id: "c",
  kind: "countdown",
  section: "countdown",
  label: "5:00",
  title: "Le culte commence dans",
  countdownSec: 300,
  text: { lines: [] },
};

describe("stage texts", () => {
  it("nothing live: the middle and the next line are empty / a dash", () => {
    expect(stageCurrentText(null, 0, 0)).toBe("");
    expect(stageNextText(null)).toBe("—");
  });

  it("an announcement shows its title and lines on separate lines, and as next slide on one line", () => {
    expect(stageCurrentText(announcement, 0, 0)).toBe("Cette semaine\nRepas partagé\nRépétition jeudi");
    expect(stageNextText(announcement)).toBe("Cette semaine / Repas partagé / Répétition jeudi");
  });

  it("a countdown shows its title and the time left, 60 s after it went live", () => {
    const live = 1_700_000_000_000;
    expect(stageCurrentText(countdown, live + 60_000, live)).toBe("Le culte commence dans 4:00");
  });

  it("the clock is local time with two-digit hours and minutes", () => {
    const at = new Date(2024, 0, 7, 9, 5, 59).getTime();
    expect(formatClock(at)).toBe("09:05");
    expect(formatClock(new Date(2024, 0, 7, 23, 0).getTime())).toBe("23:00");
  });
});

describe("fitStageTextSize", () => {
  // A text that fits up to a given size, like one measured on the page.
  it.each([
    ["fits at the largest size", 9, { size: 5.6, fits: true }],
    ["shrinks to the largest size that fits, in tenths", 4.37, { size: 4.3, fits: true }],
    ["fits just at the floor", 1.8, { size: 1.8, fits: true }],
    ["too long even at the floor", 1.2, { size: 1.8, fits: false }],
  ])("%s", (_name, fitsUpTo, expected) => {
    const tried: number[] = [];
    const result = fitStageTextSize((size) => (tried.push(size), size <= fitsUpTo));
    expect(result).toEqual(expected);
    // A search, not a walk down every tenth.
    expect(tried.length).toBeLessThanOrEqual(8);
  });
});
