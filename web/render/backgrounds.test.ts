import { readFileSync } from "node:fs";
import { join } from "node:path";
import { describe, expect, it } from "vitest";
import { BackgroundPresets, driftKeyframes, driftSteps, easeInOut, presetFor, softBlobGradient, stillPresetBackground } from "./backgroundPresets";
import { resolveMediaUrl } from "./resolveMediaUrl";
import { SectionColors } from "./sectionColors";

describe("BackgroundPresets", () => {
  it("keeps the order of the preset grid", () => {
    expect(Object.keys(BackgroundPresets)).toEqual(["aurora", "nebula", "dawn", "ocean", "ember", "midnight", "forest"]);
  });

  it.each(["unknown", "", "toString", "__proto__"])("an unknown key (%j) draws as aurora", (id) => {
    expect(presetFor(id)).toBe(BackgroundPresets.aurora);
  });

  it("the still form layers the three blobs with their opacities, the vignette and the base", () => {
    expect(stillPresetBackground(BackgroundPresets.ocean)).toBe(
      "radial-gradient(60% 80% at 15% 10%, #0ea5e999, transparent 70%), " +
        "radial-gradient(55% 70% at 85% 70%, #14b8a688, transparent 70%), " +
        "radial-gradient(45% 60% at 45% 95%, #1d4ed877, transparent 70%), " +
        "radial-gradient(ellipse farthest-corner at center, transparent 30%, rgb(0 0 0 / 0.55) 100%), #03101a",
    );
  });
});

describe("the moving form, drawn without per-frame blur", () => {
  it("a blob fades from its centre to nothing within its box, grown by the bleed", () => {
    const gradient = softBlobGradient("#22d3ee", 1100);
    const stops = [...gradient.matchAll(/rgb\(34 211 238 \/ ([\d.]+)\) (\d+)px/g)].map((m) => [Number(m[1]), Number(m[2])]);
    const alphas = stops.map(([alpha]) => alpha);
    // 55 % at most, falling all the way, and never past the box's half-width (550 + 120 px).
    expect(alphas[0]).toBeLessThanOrEqual(0.55);
    expect(alphas).toEqual([...alphas].sort((a, b) => b - a));
    expect(stops.at(-1)).toEqual([0, Math.round((0.65 * 1100) / Math.SQRT2 + 120)]);
    expect(stops.at(-1)![1]).toBeLessThanOrEqual(550 + 120);
  });

  it("the keyframes pass through the three poses with the turns eased", () => {
    const css = driftKeyframes();
    const frame = (percent: number) => css.match(new RegExp(`(?:^|\\s|\\{ )${percent}% \\{ transform: ([^;]+);`))?.[1];
    expect([frame(0), frame(50), frame(100)]).toEqual([
      "translate(-6%, -4%) scale(1)",
      "translate(5%, 6%) scale(1.12)",
      "translate(-3%, 8%) scale(1.04)",
    ]);
    // Slow near a pose, fast between: the first tenth of a half moves far less than a tenth of the way.
    expect(easeInOut(0.1)).toBeLessThan(0.05);
    expect(easeInOut(0.5)).toBeCloseTo(0.5, 6);
  });

  it.each([
    [24, "steps(12, end)"],
    [38, "steps(19, end)"],
  ])("a %i s pass steps every 0.1 s", (seconds, steps) => {
    expect(driftSteps(seconds)).toBe(steps);
  });
});

describe("resolveMediaUrl", () => {
  it.each([
    ["/media/abc.jpg", "http://192.168.1.20:8080/media/abc.jpg"],
    ["https://example.org/media/x.png", "https://example.org/media/x.png"],
    ["blob:http://localhost/1234", "blob:http://localhost/1234"],
    ["media/relative.png", "media/relative.png"],
  ])("%s → %s", (stored, loaded) => {
    expect(resolveMediaUrl(stored, "http://192.168.1.20:8080")).toBe(loaded);
  });
});

describe("section colours in the stylesheet", () => {
  it("match the table, one variable per key", () => {
    const css = readFileSync(join(__dirname, "render.css"), "utf8");
    const declared = Object.fromEntries([...css.matchAll(/--color-sec-([a-z]+):\s*(#[0-9a-f]{6});/g)].map((m) => [m[1], m[2]]));
    expect(declared).toEqual(SectionColors);
  });
});
