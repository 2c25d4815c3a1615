import { memo, useCallback, useLayoutEffect, useRef, useState, type ReactNode } from "react";
import { SlideEase, transitionFor, type TransitionPoses } from "./transitions";
import "./render.css";

export interface TransitionLayerProps {
  /** Content under a new identity animates in; the same identity updates in place. */
  identity: string;
  transition: string;
  children: ReactNode;
}

interface Layer {
  identity: string;
  transition: string;
  children: ReactNode;
  leaving: boolean;
}

/**
 * One content at a time under an identity. The leaving content keeps the
 * transition it was shown with, so a slide leaving for the logo plays its own
 * exit; content that comes back while leaving turns round where it stands.
 * Unmounting the layer drops its content at once, without exit. Memoised: a
 * state that leaves identity, transition and content alone renders nothing here.
 */
export const TransitionLayer = memo(function TransitionLayer({ identity, transition, children }: TransitionLayerProps) {
  const [layers, setLayers] = useState<Layer[]>(() => [{ identity, transition, children, leaving: false }]);
  const current = layers.find((layer) => !layer.leaving);
  let shown = layers;
  if (current?.identity !== identity || current.transition !== transition || current.children !== children) {
    shown = layers.map((layer) =>
      layer.identity === identity ? { identity, transition, children, leaving: false } : layer.leaving ? layer : { ...layer, leaving: true },
    );
    if (!shown.some((layer) => layer.identity === identity)) shown.push({ identity, transition, children, leaving: false });
    setLayers(shown);
  }
  // One function for the layer's life: the layers, memoised, re-render only when their own props change.
  const left = useCallback((gone: string) => setLayers((now) => now.filter((layer) => layer.identity !== gone || !layer.leaving)), []);
  return (
    <>
      {shown.map((layer) => (
        <AnimatedLayer key={layer.identity} identity={layer.identity} poses={transitionFor(layer.transition)} leaving={layer.leaving} onLeft={left}>
          {layer.children}
        </AnimatedLayer>
      ))}
    </>
  );
});

interface AnimatedLayerProps {
  identity: string;
  poses: TransitionPoses;
  leaving: boolean;
  onLeft: (identity: string) => void;
  children: ReactNode;
}

type Pose = Record<string, number | string>;

/** One property's run: from where to where, and the animation that moves it (none once set). */
interface Run {
  from: number | string;
  to: number | string;
  animation: Animation | null;
}

const Numbers = /-?(?:\d+\.?\d*|\.\d+)(?:e[-+]?\d+)?/gi;

/** `a` → `b` at `t`: numbers, and texts that differ only in their numbers ("translateX(-120px)"). */
export function mixPose(a: number | string, b: number | string, t: number): number | string {
  if (typeof a === "number" && typeof b === "number") return a + (b - a) * t;
  const [textA, textB] = [String(a), String(b)];
  const [numbersA, numbersB] = [textA.match(Numbers) ?? [], textB.match(Numbers) ?? []];
  if (textA.replace(Numbers, "#") !== textB.replace(Numbers, "#") || numbersA.length !== numbersB.length) return t < 0.5 ? a : b;
  let at = 0;
  return textA.replace(Numbers, () => {
    const [from, to] = [Number(numbersA[at]), Number(numbersB[at])];
    at += 1;
    return String(Math.round((from + (to - from) * t) * 1000) / 1000);
  });
}

/**
 * Where the runs stand now, from each animation's eased progress: no style is
 * read, which would make the engine work out the page's styles there and then.
 */
function poseNow(runs: Map<string, Run>, like: Pose): Pose {
  const now: Pose = {};
  for (const name of Object.keys(like)) {
    const run = runs.get(name);
    if (!run) now[name] = like[name];
    else {
      const progress = run.animation?.effect?.getComputedTiming().progress;
      now[name] = typeof progress === "number" ? mixPose(run.from, run.to, progress) : run.to;
    }
  }
  return now;
}

const bezier = (curve: readonly number[]) => `cubic-bezier(${curve.join(", ")})`;

/**
 * Runs the poses with the page's own animations (Element.animate): the
 * element's style is set to where it ends, and the animation plays from
 * where it stands, so nothing is left running once it is done.
 */
function play(element: HTMLElement, from: Pose, to: Pose, poses: TransitionPoses, opacity?: { seconds: number; ease: readonly number[] }): Map<string, Run> {
  Object.assign(element.style, to);
  const runs = new Map<string, Run>(Object.keys(to).map((name) => [name, { from: from[name] ?? to[name], to: to[name], animation: null }]));
  if (poses.duration === 0 || typeof element.animate !== "function") return runs;
  const timing = { duration: poses.duration * 1000, easing: bezier(SlideEase) };
  const start = (names: string[], options: KeyframeAnimationOptions) => {
    if (names.length === 0) return;
    const pick = (pose: Pose) => Object.fromEntries(names.map((name) => [name, pose[name] ?? to[name]]));
    const animation = element.animate([pick(from), pick(to)], options);
    for (const name of names) runs.get(name)!.animation = animation;
  };
  const names = Object.keys(to);
  if (opacity) {
    start(names.filter((name) => name !== "opacity"), timing);
    start(names.filter((name) => name === "opacity"), { duration: opacity.seconds * 1000, easing: bezier(opacity.ease) });
  } else {
    start(names, timing);
  }
  return runs;
}

const animationsOf = (runs: Map<string, Run>) => new Set([...runs.values()].flatMap((run) => (run.animation ? [run.animation] : [])));

const AnimatedLayer = memo(function AnimatedLayer({ identity, poses, leaving, onLeft, children }: AnimatedLayerProps) {
  const element = useRef<HTMLDivElement>(null);
  const runs = useRef<Map<string, Run> | null>(null);
  const onLeftNow = useRef(onLeft);
  onLeftNow.current = onLeft;

  useLayoutEffect(() => {
    const target = element.current;
    if (!target) return;
    const to = leaving ? poses.exit : poses.shown;
    // A turn starts where the content stands; the first entry from the initial pose.
    const from = runs.current ? poseNow(runs.current, to) : poses.initial;
    if (runs.current) for (const animation of animationsOf(runs.current)) animation.cancel();
    if (!leaving) {
      runs.current = play(target, from, to, poses, poses.fade && { seconds: poses.duration, ease: poses.fade.enterEase });
      return;
    }
    runs.current = play(target, from, to, poses, poses.fade && { seconds: poses.fade.exitSeconds, ease: SlideEase });
    const done = () => onLeftNow.current(identity);
    const exits = [...animationsOf(runs.current)];
    if (exits.length > 0) {
      // A cancelled exit (the content came back) rejects: nothing to drop then.
      void Promise.all(exits.map((animation) => animation.finished)).then(done, () => {});
      return;
    }
    const timer = setTimeout(done, poses.duration * 1000);
    return () => clearTimeout(timer);
  }, [leaving, poses, identity]);

  // Unmounted (the layer dropped, or this content gone): what still runs goes with it.
  useLayoutEffect(
    () => () => {
      if (runs.current) for (const animation of animationsOf(runs.current)) animation.cancel();
    },
    [],
  );

  return (
    // The pose is the effects' alone: a style given here would be written again on a change of transition.
    <div ref={element} className="canvas-layer" data-identity={identity}>
      {children}
    </div>
  );
});
