// The animated gradient looks, in the order every list and grid shows them.
export interface BackgroundPreset {
  name: string;
  base: string;
  blobs: readonly [string, string, string];
}

export const BackgroundPresets = {
  aurora: { name: "Aurore", base: "#070912", blobs: ["#5b3dff", "#22d3ee", "#a855f7"] },
  nebula: { name: "Nébuleuse", base: "#0a0614", blobs: ["#c026d3", "#4f46e5", "#f43f5e"] },
  dawn: { name: "Aube", base: "#120a08", blobs: ["#f97316", "#e11d48", "#fbbf24"] },
  ocean: { name: "Océan", base: "#03101a", blobs: ["#0ea5e9", "#14b8a6", "#1d4ed8"] },
  ember: { name: "Braise", base: "#0f0606", blobs: ["#dc2626", "#ea580c", "#7c2d12"] },
  midnight: { name: "Minuit", base: "#05060b", blobs: ["#1e3a8a", "#312e81", "#0f766e"] },
  forest: { name: "Forêt", base: "#040d09", blobs: ["#059669", "#65a30d", "#0d9488"] },
} as const satisfies Record<string, BackgroundPreset>;

export type BackgroundPresetId = keyof typeof BackgroundPresets;

/** The darkening towards the corners, shared by the still and animated forms. */
export const VIGNETTE = "radial-gradient(ellipse farthest-corner at center, transparent 30%, rgb(0 0 0 / 0.55) 100%)";

/** The preset of a key; an unknown key is drawn as "aurora". */
export function presetFor(id: string): BackgroundPreset {
  return Object.hasOwn(BackgroundPresets, id) ? BackgroundPresets[id as BackgroundPresetId] : BackgroundPresets.aurora;
}

/** The still form of a preset: three soft ellipses and the vignette over the base colour. */
export function stillPresetBackground(preset: BackgroundPreset): string {
  const [one, two, three] = preset.blobs;
  return [
    `radial-gradient(60% 80% at 15% 10%, ${one}99, transparent 70%)`,
    `radial-gradient(55% 70% at 85% 70%, ${two}88, transparent 70%)`,
    `radial-gradient(45% 60% at 45% 95%, ${three}77, transparent 70%)`,
    VIGNETTE,
    preset.base,
  ].join(", ");
}
