import { describe, expect, it } from "vitest";
import { compositingOfRenderer, presetStepsPerSecond } from "./compositing";
import { presetRateHint } from "../ControlRoom/panels/MediaPanel";

describe("compositingOfRenderer", () => {
  it.each([
    [null, "software"],
    ["", "software"],
    ["Google SwiftShader", "software"],
    ["ANGLE (Google, Vulkan 1.3.0 (SwiftShader Device (Subzero) (0x0000C0DE)), SwiftShader driver)", "software"],
    ["llvmpipe (LLVM 15.0.6, 256 bits)", "software"],
    ["Mesa OffScreen / softpipe", "software"],
    ["ANGLE (Microsoft, Microsoft Basic Render Driver Direct3D11 vs_5_0 ps_5_0)", "software"],
    ["WebKit WebGL", "software"],
    ["Mozilla WebGL", "software"],
    ["ANGLE (Intel, Mesa Intel(R) UHD Graphics 620 (KBL GT2), OpenGL 4.6)", "gpu"],
    ["AMD Radeon RX 580 (radeonsi, polaris10, LLVM 15.0.6, DRM 3.49)", "gpu"],
    ["Adreno (TM) 640", "gpu"],
    ["Apple GPU", "gpu"],
  ] as const)("%s → %s", (renderer, expected) => {
    expect(compositingOfRenderer(renderer)).toBe(expected);
  });
});

describe("the media panel's rate", () => {
  it("says 60 FPS only on a GPU, and nothing before it knows", () => {
    expect(presetStepsPerSecond("gpu")).toBe(60);
    expect(presetRateHint("gpu")).toBe(" · 60 FPS");
    expect(presetRateHint("software")).toBe(" · 10 FPS (rendu sans GPU)");
    expect(presetRateHint(null)).toBe("");
  });
});
