// The full picture of the live state for the projection: background, slide
// or logo screen, and the blackout veil.
import { useMemo } from "react";
import type { LiveState } from "../live/state";
import { slideInLanguage, songLanguageFor, type SongLanguageTarget } from "../live/songLanguages";
import { BackgroundView } from "./BackgroundView";
import { countdownRemaining } from "./fitting";
import { LogoScreen } from "./LogoScreen";
import { SlideView } from "./SlideView";
import { TransitionLayer } from "./TransitionLayer";
import { useSameContent } from "./sameContent";
import "./render.css";

export interface ProgramViewProps {
  state: LiveState;
  now: number;
  still?: boolean;
  /** The veil stands at its target instead of fading: an output drawing the first state it received. */
  instantVeil?: boolean;
  /** Whose language choice a bilingual song follows. */
  languageTarget?: SongLanguageTarget;
}

export function ProgramView({ state, now, still = false, instantVeil = false, languageTarget = "main" }: ProgramViewProps) {
  const choice = songLanguageFor(state.songLanguages, languageTarget);
  // Made from the slide on air each time: a translation never outlives its slide.
  const onAir = useSameContent(state.program);
  const program = useMemo(() => (onAir ? slideInLanguage(onAir, choice) : null), [onAir, choice]);
  const background = state.program?.background ?? state.background;
  const backgroundKey = JSON.stringify(background);
  // States arrive as new records; keyed on the JSON text, the same background
  // keeps the same element and is not re-drawn on every state or tick.
  const backgroundElement = useMemo(
    () => <BackgroundView background={background} still={still} covered={state.blackout} />,
    [backgroundKey, still, state.blackout],
  );

  const brand = useSameContent(state.brand);
  // A countdown is the only slide drawn from the clock, and only its second shows.
  const shownSecond = program?.kind === "countdown" ? countdownRemaining(program, now, state.programAt) : null;
  const content = useMemo(
    () => (state.logo ? <LogoScreen brand={brand} /> : program ? <SlideView slide={program} now={now} programAt={state.programAt} /> : null),
    [state.logo, brand, program, shownSecond],
  );
  const identity = state.logo ? "logo" : (program?.id ?? null);

  return (
    <div className="canvas-layer program-view">
      <TransitionLayer identity={backgroundKey} transition="fade">
        {backgroundElement}
      </TransitionLayer>
      {identity !== null ? (
        <TransitionLayer identity={identity} transition={state.logo ? "zoom" : state.transition}>
          {content}
        </TransitionLayer>
      ) : null}
      <div className={instantVeil ? "canvas-layer blackout-veil is-instant" : "canvas-layer blackout-veil"} style={{ opacity: state.blackout ? 1 : 0 }} data-blackout={state.blackout} />
    </div>
  );
}
