// One output kind full-window: the projection, the stream overlays, the green
// key and the stage display. The page owns nothing but the newest live state.
import { useEffect, useRef } from "react";
import { OutputKindInfo, type OutputKind } from "../app/outputKinds";
import type { LiveState } from "../live/state";
import { useLiveView, useNowTicker } from "../live/sync";
import { OverlayView } from "../render/OverlayView";
import { ProgramView } from "../render/ProgramView";
import { ScreenFrame } from "../render/ScreenFrame";
import { stageLayoutFrom } from "../render/stageLayouts";
import { StageView } from "../render/StageView";
import "../render/render.css";
import { hidePointerWhenIdle } from "./pointerIdle";

export interface OutputPageProps {
  kind: OutputKind;
}

const PointerHiddenClass = "output-pointer-hidden";

function toggleFullscreen() {
  const request = document.fullscreenElement ? document.exitFullscreen() : document.documentElement.requestFullscreen();
  // Browsers refuse without a user gesture or inside browser sources; nothing to do then.
  request?.catch(() => {});
}

function DeniedNotice() {
  return (
    <div className="output-denied" role="alert">
      <h1>Lien de sortie invalide</h1>
      <p>La clé de ce lien est absente ou a été changée. Copiez à nouveau l'URL depuis la régie (Sorties).</p>
    </div>
  );
}

export default function OutputPage({ kind }: OutputPageProps) {
  const facts = OutputKindInfo[kind];
  const { view, transparent } = facts;
  const { state, status } = useLiveView("output");
  const now = useNowTicker(facts.tickMs);
  const denied = status === "denied";

  // The page starts on a default state; the first state it receives (the
  // server's greeting) is drawn as it stands, so a page opened during a
  // blackout is black at once instead of fading.
  const startState = useRef(state);
  const firstReceived = useRef<LiveState | null>(null);
  if (firstReceived.current === null && state !== startState.current) firstReceived.current = state;
  const instantVeil = state === firstReceived.current;

  useEffect(() => {
    document.title = `Corvela — ${kind}`;
    if (transparent) document.body.classList.add("transparent");
    document.addEventListener("dblclick", toggleFullscreen);
    return () => {
      if (transparent) document.body.classList.remove("transparent");
      document.removeEventListener("dblclick", toggleFullscreen);
    };
  }, [kind, transparent]);

  // The refusal notice is for a person, so it keeps the pointer.
  useEffect(() => {
    if (denied) return;
    const root = document.documentElement;
    return hidePointerWhenIdle(document, (hidden) => root.classList.toggle(PointerHiddenClass, hidden), {
      setTimeout: (run, ms) => window.setTimeout(run, ms),
      clearTimeout: (handle) => window.clearTimeout(handle as number),
    });
  }, [denied]);

  if (denied) return <DeniedNotice />;
  switch (view.name) {
    case "stage":
      return <StageView state={state} now={now} status={status} layout={stageLayoutFrom(location.search)} />;
    case "program":
      return (
        <ScreenFrame transparent={transparent}>
          <ProgramView state={state} now={now} instantVeil={instantVeil} />
        </ScreenFrame>
      );
    case "overlay":
      return (
        <ScreenFrame transparent={transparent}>
          <OverlayView state={state} now={now} chroma={view.chroma} forceLowerThird={view.lowerThirdOnly} />
        </ScreenFrame>
      );
  }
}
