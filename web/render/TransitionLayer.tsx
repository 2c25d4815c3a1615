import { AnimatePresence, motion, type HTMLMotionProps } from "motion/react";
import { memo, type ReactNode } from "react";
import { SlideEase, transitionFor, type TransitionPoses } from "./transitions";
import "./render.css";

export interface TransitionLayerProps {
  /** Content under a new identity animates in; the same identity updates in place. */
  identity: string;
  transition: string;
  children: ReactNode;
}

type MotionProps = Pick<HTMLMotionProps<"div">, "initial" | "animate" | "exit" | "transition">;

// One set of objects per transition: the animation library compares what it
// is handed on each render, and equal objects leave it nothing to do.
const motionProps = new Map<TransitionPoses, MotionProps>();

function motionPropsFor(transition: string): MotionProps {
  const poses = transitionFor(transition);
  const held = motionProps.get(poses);
  if (held) return held;
  const timing = poses.duration === 0 ? { duration: 0 } : { duration: poses.duration, ease: SlideEase };
  const entering = poses.fade ? { ...timing, opacity: { duration: poses.duration, ease: poses.fade.enterEase } } : timing;
  const leaving = poses.fade ? { ...timing, opacity: { duration: poses.fade.exitSeconds, ease: SlideEase } } : timing;
  const made: MotionProps = { initial: poses.initial, animate: poses.shown, exit: { ...poses.exit, transition: leaving }, transition: entering };
  motionProps.set(poses, made);
  return made;
}

/**
 * One content at a time under an identity. The leaving content keeps the
 * transition it was shown with, so a slide leaving for the logo plays its own
 * exit. Unmounting the layer drops its content at once, without exit. Memoised:
 * a state that leaves identity, transition and content alone does not reach
 * the animation library.
 */
export const TransitionLayer = memo(function TransitionLayer({ identity, transition, children }: TransitionLayerProps) {
  return (
    <AnimatePresence initial>
      <motion.div key={identity} className="canvas-layer" data-identity={identity} {...motionPropsFor(transition)}>
        {children}
      </motion.div>
    </AnimatePresence>
  );
});
