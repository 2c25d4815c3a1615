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

/** The darkening towards the corners: clear up to 30 % of the way to a corner, then to black at 55 %. */
export const VignetteShape = { clearUntil: 0.3, cornerAlpha: 0.55 } as const;
/** The vignette as CSS, for the still form; the moving form draws the same shape. */
export const VIGNETTE = `radial-gradient(ellipse farthest-corner at center, transparent ${VignetteShape.clearUntil * 100}%, rgb(0 0 0 / ${VignetteShape.cornerAlpha}) 100%)`;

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

/** The moving blobs on the canvas: top-left corner and diameter, and how long one pass of the drift takes. */
export const MovingBlobs = [
  { size: 1300, left: -250, top: -350, passSeconds: 24, reversed: false },
  { size: 1100, left: 950, top: 250, passSeconds: 38, reversed: true },
  { size: 900, left: 350, top: 500, passSeconds: 24, reversed: false },
] as const;

/** How far the soft edge of a moving blob reaches past its drawn disc, in canvas px. */
export const BLOB_BLEED = 120;
const BLOB_SOFTNESS = 40;
const BLOB_OPACITY = 0.55;

/**
 * A moving blob's profile, already softened: the cone that fades to
 * transparent at 65 % of the way to its square's corner, as a 40 px gaussian
 * blur would leave it (the ramp's blurred profile sampled at whole standard
 * deviations around its foot), at the blob's 55 % opacity. Distances from
 * the centre in canvas px, each with the alpha of the blob's colour there;
 * nothing is blurred per frame.
 */
export function softBlobStops(diameter: number): [distance: number, alpha: number][] {
  const foot = (0.65 * diameter) / Math.SQRT2;
  const slope = BLOB_SOFTNESS / foot;
  const profile: [number, number][] = [
    [0, 1 - 1.25 * slope],
    [foot - 2 * BLOB_SOFTNESS, 2.0085 * slope],
    [foot - BLOB_SOFTNESS, 1.0833 * slope],
    [foot, 0.3989 * slope],
    [foot + BLOB_SOFTNESS, 0.0833 * slope],
    [foot + 2 * BLOB_SOFTNESS, 0.0085 * slope],
    [foot + 3 * BLOB_SOFTNESS, 0],
  ];
  return profile.map(([at, alpha]) => [at, alpha * BLOB_OPACITY]);
}

/** The three poses a blob drifts through, in % of its own size. */
const DRIFT_POSES = [
  { x: -6, y: -4, scale: 1 },
  { x: 5, y: 6, scale: 1.12 },
  { x: -3, y: 8, scale: 1.04 },
] as const;

export interface DriftPose {
  /** Offset in % of the blob's diameter. */
  x: number;
  y: number;
  /** Around the blob's centre. */
  scale: number;
}

/**
 * The blobs move at most about 25 px/s and their edges are some 400 px soft,
 * so a step of 0.1 s changes no pixel by more than about one level: the
 * motion looks the same, while a compositor without a GPU re-draws the
 * screen ten times a second instead of sixty.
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
 * Where a blob stands `seconds` after its drift started: passes of
 * `passSeconds` forwards then backwards (backwards first when reversed),
 * each half of a pass eased in and out between two poses.
 */
export function driftPose(seconds: number, passSeconds: number, reversed: boolean): DriftPose {
  const cycle = (seconds / passSeconds) % 2;
  let progress = cycle <= 1 ? cycle : 2 - cycle;
  if (reversed) progress = 1 - progress;
  const second = progress > 0.5;
  const [from, to] = second ? [DRIFT_POSES[1], DRIFT_POSES[2]] : [DRIFT_POSES[0], DRIFT_POSES[1]];
  const eased = easeInOut(second ? (progress - 0.5) * 2 : progress * 2);
  return {
    x: from.x + (to.x - from.x) * eased,
    y: from.y + (to.y - from.y) * eased,
    scale: from.scale + (to.scale - from.scale) * eased,
  };
}
