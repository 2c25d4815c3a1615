import { readFileSync } from "node:fs";
import { join } from "node:path";
import { describe, expect, it } from "vitest";
import { BackgroundPresets, driftPose, easeInOut, presetFor, softBlobStops, stillPresetBackground } from "./backgroundPresets";
import { paintedSize } from "./presetPainter";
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
    const stops = softBlobStops(1100);
    const alphas = stops.map(([, alpha]) => alpha);
    // 55 % at most, falling all the way, and never past the box's half-width (550 + 120 px).
    expect(alphas[0]).toBeLessThanOrEqual(0.55);
    expect(alphas).toEqual([...alphas].sort((a, b) => b - a));
    expect(stops.at(-1)).toEqual([(0.65 * 1100) / Math.SQRT2 + 120, 0]);
    expect(stops.at(-1)![0]).toBeLessThanOrEqual(550 + 120);
  });

  const start = { x: -6, y: -4, scale: 1 };
  const middle = { x: 5, y: 6, scale: 1.12 };
  const end = { x: -3, y: 8, scale: 1.04 };
  it.each([
    ["at the start", 0, false, start],
    ["half way through a pass", 12, false, middle],
    ["at the end of a pass", 24, false, end],
    ["back at the start after the return pass", 48, false, start],
    ["half way back", 36, false, middle],
    ["reversed, at the start", 0, true, end],
    ["reversed, after one pass", 24, true, start],
  ])("a 24 s drift %s (%i s, reversed %s) stands at its pose", (_, seconds, reversed, pose) => {
    const seen = driftPose(seconds, 24, reversed);
    expect(seen.x).toBeCloseTo(pose.x, 6);
    expect(seen.y).toBeCloseTo(pose.y, 6);
    expect(seen.scale).toBeCloseTo(pose.scale, 6);
  });

  it("turns slowly at a pose and moves fastest between two", () => {
    // The first tenth of a half moves far less than a tenth of the way, the middle tenth more.
    const early = (driftPose(1.2, 24, false).x - start.x) / (middle.x - start.x);
    const middleTenth = (driftPose(6.6, 24, false).x - driftPose(5.4, 24, false).x) / (middle.x - start.x);
    expect(early).toBeLessThan(0.05);
    expect(middleTenth).toBeGreaterThan(0.1);
    expect(easeInOut(0.5)).toBeCloseTo(0.5, 6);
  });

  it.each([
    [1, 1920, 1080],
    [0.5, 960, 540],
    [0.1, 192, 108],
    [2, 1920, 1080],
  ])("a canvas shown at %f screen px per canvas px is painted %i × %i", (scale, width, height) => {
    expect(paintedSize(scale)).toEqual({ width, height });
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
