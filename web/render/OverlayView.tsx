// The text-only picture for the streaming outputs: the slide's text or its
// banner over transparency (or green), never a background.
import { useMemo } from "react";
import type { LiveState } from "../live/state";
import { slideInLanguage, songLanguageFor } from "../live/songLanguages";
import { countdownRemaining } from "./fitting";
import { LowerThirdBanner } from "./LowerThirdBanner";
import { SlideView } from "./SlideView";
import { TransitionLayer } from "./TransitionLayer";
import { useSameContent } from "./sameContent";
import "./render.css";

export interface OverlayViewProps {
  state: LiveState;
  now: number;
  chroma?: boolean;
  forceLowerThird?: boolean;
}

export function OverlayView({ state, now, chroma = false, forceLowerThird = false }: OverlayViewProps) {
  const banner = forceLowerThird || state.dualLook;
  const target = chroma ? "chroma" : forceLowerThird ? "lower-third" : "stream";
  const choice = songLanguageFor(state.songLanguages, target);
  const onAir = useSameContent(!state.blackout && !state.logo ? state.program : null);
  const program = useMemo(() => (onAir ? slideInLanguage(onAir, choice) : null), [onAir, choice]);
  const shownSecond = program?.kind === "countdown" ? countdownRemaining(program, now, state.programAt) : null;
  const content = useMemo(
    () => (!program ? null : banner ? <LowerThirdBanner slide={program} chroma={chroma} /> : <SlideView slide={program} now={now} programAt={state.programAt} />),
    [program, banner, chroma, shownSecond],
  );
  // A fade or a slide would draw the text and its panel half-transparent over
  // the key colour, which a keyer turns into a green-tinted ghost; the green
  // output cuts, and the mixer dissolves its key with its own transition.
  const transition = chroma ? "cut" : banner ? "slide" : state.transition;
  return (
    <div className={chroma ? "canvas-layer overlay-view is-chroma" : "canvas-layer overlay-view"}>
      {program ? (
        <TransitionLayer identity={`${program.id}${banner ? "-lt" : "-full"}`} transition={transition}>
          {content}
        </TransitionLayer>
      ) : null}
    </div>
  );
}
