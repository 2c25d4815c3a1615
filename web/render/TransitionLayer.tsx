import { AnimatePresence, motion } from "motion/react";
import type { ReactNode } from "react";
import { SlideEase, transitionFor } from "./transitions";
import "./render.css";

export interface TransitionLayerProps {
  /** Content under a new identity animates in; the same identity updates in place. */
  identity: string;
  transition: string;
  children: ReactNode;
}

/**
 * One content at a time under an identity. The leaving content keeps the
 * transition it was shown with, so a slide leaving for the logo plays its own
 * exit. Unmounting the layer drops its content at once, without exit.
 */
export function TransitionLayer({ identity, transition, children }: TransitionLayerProps) {
  const poses = transitionFor(transition);
  const timing = poses.duration === 0 ? { duration: 0 } : { duration: poses.duration, ease: SlideEase };
  const entering = poses.fade ? { ...timing, opacity: { duration: poses.duration, ease: poses.fade.enterEase } } : timing;
  const leaving = poses.fade ? { ...timing, opacity: { duration: poses.fade.exitSeconds, ease: SlideEase } } : timing;
  return (
    <AnimatePresence initial>
      <motion.div
        key={identity}
        className="canvas-layer"
        data-identity={identity}
        initial={poses.initial}
        animate={poses.shown}
        exit={{ ...poses.exit, transition: leaving }}
        transition={entering}
      >
        {children}
      </motion.div>
    </AnimatePresence>
  );
}
