import { readFileSync } from "node:fs";
import { join } from "node:path";
import { describe, expect, it } from "vitest";
import { BackgroundPresets, presetFor, stillPresetBackground } from "./backgroundPresets";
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
