// The screen facing the people on stage: laid out on the window itself in vw,
// without the slide canvas, so it fills screens of any shape.
import { AnimatePresence, motion } from "motion/react";
import { useLayoutEffect, useRef, type RefObject } from "react";
import { slideLabel } from "../content/model";
import type { SyncStatus } from "../live/protocol";
import { timerElapsed, type LiveState } from "../live/state";
import { formatMinSec } from "./fitting";
import { sectionColor } from "./sectionColors";
import { fitStageTextSize, formatClock, stageCurrentText, stageNextText } from "./stageText";
import "./render.css";

export interface StageViewProps {
  state: LiveState;
  now: number;
  status: SyncStatus;
}

const messageMotion = {
  hidden: { opacity: 0, y: -20 },
  shown: { opacity: 1, y: 0 },
  transition: {
    opacity: { duration: 0.3, ease: [0.25, 0.1, 0.35, 1] as const },
    y: { type: "spring" as const, stiffness: 500, damping: 25 },
  },
};

/**
 * Keeps every line of the current slide between the top bar (and message)
 * and the next-slide box: the type shrinks to fit, and below the smallest
 * readable size the text is set from the top so the first lines stay. Runs
 * on each new text and whenever the free area changes (a message comes or
 * goes, the window is resized, the faces finish loading).
 */
function useStageTextFit(areaRef: RefObject<HTMLDivElement | null>, textRef: RefObject<HTMLDivElement | null>, text: string) {
  useLayoutEffect(() => {
    const area = areaRef.current;
    const shown = textRef.current;
    if (!area || !shown) return;
    const fit = () => {
      const style = getComputedStyle(area);
      const height = area.clientHeight - parseFloat(style.paddingTop) - parseFloat(style.paddingBottom);
      const width = area.clientWidth;
      const result = fitStageTextSize((size) => {
        shown.style.fontSize = `${size}vw`;
        return shown.offsetHeight <= height && shown.scrollWidth <= width;
      });
      shown.style.fontSize = `${result.size}vw`;
      area.dataset.fit = result.fits ? "centre" : "top";
    };
    fit();
    let live = true;
    document.fonts?.ready.then(() => live && fit());
    if (typeof ResizeObserver === "undefined") return () => void (live = false);
    const observer = new ResizeObserver(fit);
    observer.observe(area);
    return () => {
      live = false;
      observer.disconnect();
    };
  }, [areaRef, textRef, text]);
}

export function StageView({ state, now, status }: StageViewProps) {
  const { program, next, stage } = state;
  const seconds = Math.floor(timerElapsed(stage.timer, now) / 1000);
  const current = stageCurrentText(program, now, state.programAt);
  const currentArea = useRef<HTMLDivElement>(null);
  const currentText = useRef<HTMLDivElement>(null);
  useStageTextFit(currentArea, currentText, current);

  return (
    <div className="stage-view" data-status={status}>
      <div className="stage-top">
        <div className="stage-top-left">
          <span className="stage-dot" style={{ background: status === "online" ? "#00d294" : "#fcbb00" }} />
          {program ? (
            <span className="stage-pill" style={{ background: sectionColor(program.section) }}>
              {slideLabel(program)}
            </span>
          ) : null}
          {state.item ? <span className="stage-item-title">{state.item.title}</span> : null}
          {state.blackout ? <span className="stage-badge is-blackout">NOIR</span> : null}
          {state.logo ? <span className="stage-badge is-logo">LOGO</span> : null}
        </div>
        <div className="stage-top-right">
          <span className={stage.timer.running ? "stage-stopwatch is-running" : "stage-stopwatch"} data-testid="stage-stopwatch">
            ⏱ {formatMinSec(seconds)}
          </span>
          <span className="stage-clock" data-testid="stage-clock">
            {formatClock(now)}
          </span>
        </div>
      </div>

      <AnimatePresence initial={false}>
        {stage.message !== "" ? (
          <motion.div
            key="stage-message"
            className="stage-message"
            initial={messageMotion.hidden}
            animate={messageMotion.shown}
            exit={messageMotion.hidden}
            transition={messageMotion.transition}
          >
            {stage.message}
          </motion.div>
        ) : null}
      </AnimatePresence>

      <div className="stage-current" ref={currentArea}>
        <div ref={currentText} className={current ? "stage-current-text" : "stage-current-text is-empty"} data-testid="stage-current">
          {current || "—"}
        </div>
      </div>

      <div className="stage-next">
        <div className="stage-next-heading">{next ? `Suivant · ${slideLabel(next)}` : "Suivant"}</div>
        <div className="stage-next-text" data-testid="stage-next">
          {stageNextText(next)}
        </div>
      </div>
    </div>
  );
}
