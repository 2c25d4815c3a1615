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

/** How far the soft edge of a moving blob reaches past its drawn disc, in canvas px. */
export const BLOB_BLEED = 120;
const BLOB_SOFTNESS = 40;
const BLOB_OPACITY = 0.55;

function withAlpha(hex: string, alpha: number): string {
  const value = Number.parseInt(hex.slice(1), 16);
  return `rgb(${value >> 16} ${(value >> 8) & 255} ${value & 255} / ${Number(alpha.toFixed(4))})`;
}

/**
 * A moving blob as one radial gradient, already softened: the cone that fades
 * to transparent at 65 % of the way to its square's corner, as a 40 px
 * gaussian blur would leave it (the ramp's blurred profile sampled at whole
 * standard deviations around its foot), and at the blob's 55 % opacity.
 * Drawn on a box BLOB_BLEED larger on each side, so nothing is blurred per frame.
 */
export function softBlobGradient(color: string, diameter: number): string {
  const foot = (0.65 * diameter) / Math.SQRT2;
  const slope = BLOB_SOFTNESS / foot;
  const stops: [number, number][] = [
    [0, 1 - 1.25 * slope],
    [foot - 2 * BLOB_SOFTNESS, 2.0085 * slope],
    [foot - BLOB_SOFTNESS, 1.0833 * slope],
    [foot, 0.3989 * slope],
    [foot + BLOB_SOFTNESS, 0.0833 * slope],
    [foot + 2 * BLOB_SOFTNESS, 0.0085 * slope],
    [foot + 3 * BLOB_SOFTNESS, 0],
  ];
  const list = stops.map(([at, alpha]) => `${withAlpha(color, alpha * BLOB_OPACITY)} ${Math.round(at)}px`);
  return `radial-gradient(circle at center, ${list.join(", ")})`;
}

/** The three poses a blob drifts through, in % of its own size. */
const DRIFT_POSES = [
  { x: -6, y: -4, scale: 1 },
  { x: 5, y: 6, scale: 1.12 },
  { x: -3, y: 8, scale: 1.04 },
] as const;
/** Keyframes per pass: the eased path is followed piecewise, in straight pieces this short. */
const DRIFT_SEGMENTS = 20;
/**
 * The blobs move at most about 25 px/s and their edges are some 400 px soft,
 * so a step of 0.1 s changes no pixel by more than about one level: the
 * motion looks the same, while a compositor without a GPU re-draws the
 * screen ten times a second instead of sixty. Every blob steps on the same
 * 0.1 s beat, so one re-draw serves all three.
 */
export const DRIFT_STEP_SECONDS = 0.1;

/** ease-in-out, cubic-bezier(0.42, 0, 0.58, 1), solved for x by bisection. */
export function easeInOut(t: number): number {
  const curve = (s: number, one: number, two: number) => 3 * (1 - s) ** 2 * s * one + 3 * (1 - s) * s ** 2 * two + s ** 3;
  let low = 0;
  let high = 1;
  for (let i = 0; i < 40; i++) {
    const mid = (low + high) / 2;
    if (curve(mid, 0.42, 0.58) < t) low = mid;
    else high = mid;
  }
  return curve((low + high) / 2, 0, 1);
}

/**
 * The drift as keyframes fine enough to carry the ease-in-out of each half
 * themselves, so the animation can step (see DRIFT_STEP_SECONDS) without
 * losing the slow turns at the poses.
 */
export function driftKeyframes(): string {
  const frames: string[] = [];
  for (let index = 0; index <= DRIFT_SEGMENTS; index++) {
    const progress = index / DRIFT_SEGMENTS;
    const second = progress > 0.5;
    const [from, to] = second ? [DRIFT_POSES[1], DRIFT_POSES[2]] : [DRIFT_POSES[0], DRIFT_POSES[1]];
    const eased = easeInOut(second ? (progress - 0.5) * 2 : progress * 2);
    const at = (a: number, b: number, digits: number) => Number((a + (b - a) * eased).toFixed(digits));
    frames.push(
      `${Math.round(progress * 100)}% { transform: translate(${at(from.x, to.x, 3)}%, ${at(from.y, to.y, 3)}%) scale(${at(from.scale, to.scale, 4)}); }`,
    );
  }
  return `@keyframes background-drift { ${frames.join(" ")} }`;
}

/** The timing of a blob's drift: whole steps of DRIFT_STEP_SECONDS within each keyframe piece. */
export function driftSteps(passSeconds: number): string {
  return `steps(${Math.round(passSeconds / DRIFT_SEGMENTS / DRIFT_STEP_SECONDS)}, end)`;
}
