// How a slide replaces the previous one: initial → shown on entry, exit on leave.
import type { TransitionId } from "../live/state";

export interface TransitionPoses {
  initial: Record<string, number | string>;
  shown: Record<string, number | string>;
  exit: Record<string, number | string>;
  duration: number;
  /** A fade at its own pace: the leaving content clears in `exitSeconds`, the entering one follows `enterEase`. */
  fade?: { exitSeconds: number; enterEase: readonly [number, number, number, number] };
}

export const SlideEase = [0.22, 1, 0.36, 1] as const;

// Transforms are written as strings so the animation engine can hand them to
// the compositor instead of writing styles on every frame.
export const Transitions = {
  fade: { initial: { opacity: 0 }, shown: { opacity: 1 }, exit: { opacity: 0 }, duration: 0.55 },
  slide: {
    initial: { opacity: 0, transform: "translateX(120px)" },
    shown: { opacity: 1, transform: "translateX(0px)" },
    exit: { opacity: 0, transform: "translateX(-120px)" },
    duration: 0.55,
  },
  // A blur animated per frame is re-filtered over the whole canvas on every
  // frame, which a compositor without a GPU cannot keep up with. The blur
  // kept the two texts from clashing where they cross; here the leaving text
  // clears in 0.22 s while the new one comes in slowly at first.
  zoom: {
    initial: { opacity: 0, transform: "scale(1.06)" },
    shown: { opacity: 1, transform: "scale(1)" },
    exit: { opacity: 0, transform: "scale(0.97)" },
    duration: 0.55,
    fade: { exitSeconds: 0.22, enterEase: [0.2, 0, 0, 1] },
  },
  cut: { initial: { opacity: 1 }, shown: { opacity: 1 }, exit: { opacity: 0 }, duration: 0 },
} as const satisfies Record<TransitionId, TransitionPoses>;

/** Transition names shown to the operator, in menu order. */
export const TransitionNames: Record<TransitionId, string> = {
  fade: "Fondu",
  slide: "Glissé",
  zoom: "Zoom doux",
  cut: "Cut",
};

export function transitionFor(id: string): TransitionPoses {
  return Object.hasOwn(Transitions, id) ? Transitions[id as TransitionId] : Transitions.fade;
}
