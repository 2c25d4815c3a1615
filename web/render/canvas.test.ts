import { describe, expect, it } from "vitest";
import { screenPlacement } from "./canvas";

describe("screenPlacement", () => {
  it.each([
    ["1920 × 1080 maps one to one", 1920, 1080, 1, 0, 0],
    ["1000 × 1000 letterboxes with 218.75 px bars", 1000, 1000, 1000 / 1920, 0, 218.75],
    ["3840 × 1080 pillarboxes with 960 px bars", 3840, 1080, 1, 960, 0],
    ["3840 × 2160 doubles", 3840, 2160, 2, 0, 0],
  ])("%s", (_name, w, h, scale, offsetX, offsetY) => {
    const placement = screenPlacement(w, h);
    expect(placement.scale).toBeCloseTo(scale, 10);
    expect(placement.offsetX).toBeCloseTo(offsetX, 10);
    expect(placement.offsetY).toBeCloseTo(offsetY, 10);
  });

  it("1000 × 1000 scales to 0.5208", () => {
    expect(screenPlacement(1000, 1000).scale.toFixed(4)).toBe("0.5208");
  });
});
