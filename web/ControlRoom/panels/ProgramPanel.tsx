// The right column: what the outputs show, what comes next, the transport
// and the stage return. It ticks every 500 ms so countdowns and the stopwatch
// move; the sections that do not depend on time are memoised and skip the tick.
import { ExternalLink, MonitorSpeaker, Pause, Play, RotateCcw, Send, Timer } from "lucide-react";
import { memo, useState, type ReactNode } from "react";
import type { OutputKind } from "../../app/outputKinds";
import { slideLabel } from "../../content/model";
import { Actions, actionsAt, keyCap, performCommand, type PressedEntry, type BareCommandType } from "../../live/actions";
import { isOnAir, timerSeconds, type StageTimer } from "../../live/state";
import { useNowTicker } from "../../live/sync";
import { formatMinSec } from "../../render/fitting";
import { OverlayView } from "../../render/OverlayView";
import { PreviewFrame } from "../../render/PreviewFrame";
import { ProgramView } from "../../render/ProgramView";
import { sectionColor } from "../../render/sectionColors";
import { Button, Field, GlassPanel } from "../../ui";
import { DualLookHint } from "../outputAddresses";
import { useShortcutsPaused } from "../palette/shortcuts";
import { openOutputWindow } from "../outputWindows";
import { SlideThumbnail } from "./SlideThumbnail";
import { useControlStore } from "../store";
import "./ProgramPanel.css";

const ClockPeriodMs = 500;

const actions = () => useControlStore.getState();

interface SectionHeadProps {
  title: string;
  subtitle: string;
  onAir?: boolean;
  output?: OutputKind;
}

function SectionHead({ title, subtitle, onAir = false, output }: SectionHeadProps) {
  return (
    <header className="cr-section-head">
      <div className="cr-section-heading">
        <div className={onAir ? "cr-section-title is-on-air" : "cr-section-title"}>{title}</div>
        <div className="cr-section-subtitle">{subtitle}</div>
      </div>
      {output ? (
        <button
          type="button"
          className="cr-open-output"
          title="Ouvrir dans une fenêtre"
          aria-label={`Ouvrir ${title}`}
          data-testid={`open-output-${output}`}
          onClick={() => openOutputWindow(output)}
        >
          <ExternalLink size={14} />
        </button>
      ) : null}
    </header>
  );
}

function ProgramSection({ now }: { now: number }) {
  const live = useControlStore((s) => s.live);
  const program = live.program;
  const onAir = isOnAir(live);
  return (
    <GlassPanel className={onAir ? "cr-program-section is-on-air" : "cr-program-section"} data-testid="program-section" data-on-air={onAir}>
      <SectionHead title="Programme" subtitle="Projection · /output/main" onAir={onAir} output="main" />
      <PreviewFrame className="cr-program-preview">
        <ProgramView state={live} now={now} still />
      </PreviewFrame>
      {/* The caption line keeps its height when empty, so nothing moves when a slide goes live. */}
      <div className="cr-program-caption" data-testid="program-caption">
        {program ? (
          <>
            <span className="cr-section-dot" style={{ background: sectionColor(program.section) }} />
            <strong className="cr-caption-label">{slideLabel(program)}</strong>
            <span className="cr-caption-title">· {live.item?.title ?? ""}</span>
          </>
        ) : null}
      </div>
    </GlassPanel>
  );
}

function StreamSection({ now }: { now: number }) {
  const live = useControlStore((s) => s.live);
  return (
    <GlassPanel className="cr-small-section" data-testid="stream-section">
      <SectionHead title="Stream" subtitle={live.dualLook ? "Dual-Look : bandeau" : "Texte seul"} output="stream" />
      <PreviewFrame className="cr-checkerboard">
        <OverlayView state={live} now={now} />
      </PreviewFrame>
      {live.dualLook && (live.logo || live.program?.kind === "countdown") ? (
        <p className="cr-stream-hint" data-testid="stream-dual-look-hint">
          {DualLookHint}
        </p>
      ) : null}
    </GlassPanel>
  );
}

const NextSection = memo(function NextSection() {
  const next = useControlStore((s) => s.live.next);
  const programBackground = useControlStore((s) => s.live.program?.background);
  const globalBackground = useControlStore((s) => s.live.background);
  return (
    <GlassPanel className="cr-small-section" data-testid="next-section">
      <SectionHead title="Suivant" subtitle={next ? slideLabel(next) : "—"} />
      {next ? (
        <SlideThumbnail slide={next} fallback={programBackground ?? globalBackground} />
      ) : (
        <div className="cr-next-end" data-testid="next-end">
          Fin de l'élément
        </div>
      )}
    </GlassPanel>
  );
});

const press = (type: BareCommandType) => performCommand(actions(), { type });

function TransportTile({ action }: { action: PressedEntry }) {
  const on = useControlStore((s) => action.isOn?.(s.live));
  const Icon = action.icon;
  return (
    <button
      type="button"
      className={on ? "cr-transport-tile is-on" : "cr-transport-tile"}
      aria-pressed={on}
      data-testid={`transport-${action.type}`}
      onClick={() => press(action.type)}
    >
      <kbd className="cr-tile-hint" aria-hidden="true">
        {keyCap(action)}
      </kbd>
      <Icon size={18} aria-hidden="true" />
      <span>{action.short}</span>
    </button>
  );
}

const { prev: Prev, next: Next } = Actions;

export const ShortcutsPausedText = "Raccourcis en pause : champ actif";

const Transport = memo(function Transport() {
  const paused = useShortcutsPaused();
  const modalOpen = useControlStore((s) => s.modal !== null);
  return (
    <GlassPanel className="cr-transport" data-testid="transport">
      {paused && !modalOpen ? (
        <span className="cr-transport-paused" role="status" data-testid="shortcuts-paused">
          {ShortcutsPausedText}
        </span>
      ) : null}
      <div className="cr-transport-steps">
        <Button variant="soft" className="cr-transport-step" data-testid="transport-prev" onClick={() => press("prev")}>
          <Prev.icon size={18} /> {Prev.short}
        </Button>
        <Button variant="primary" className="cr-transport-step" data-testid="transport-next" onClick={() => press("next")}>
          {Next.short} <Next.icon size={18} />
        </Button>
      </div>
      <div className="cr-transport-tiles">
        {actionsAt("tile").map((action) => (
          <TransportTile key={action.type} action={action} />
        ))}
      </div>
    </GlassPanel>
  );
});

const StageMessage = memo(function StageMessage() {
  const message = useControlStore((s) => s.live.stage.message);
  // The typed text stays after sending, so a message can be corrected and sent again.
  const [text, setText] = useState("");
  return (
    <>
      <form
        className="cr-stage-form"
        onSubmit={(event) => {
          event.preventDefault();
          actions().setStageMessage(text);
        }}
      >
        <Field
          placeholder="Message flash aux musiciens / orateur…"
          value={text}
          onChange={(event) => setText(event.target.value)}
          data-testid="stage-message-input"
        />
        <Button type="submit" variant="primary" className="cr-stage-send" title="Envoyer le message" aria-label="Envoyer le message" data-testid="stage-message-send">
          <Send size={15} />
        </Button>
      </form>
      {message ? (
        <div className="cr-stage-strip" data-testid="stage-message">
          <span className="cr-stage-strip-text">{message}</span>
          <button type="button" className="cr-stage-strip-remove" data-testid="stage-message-remove" onClick={() => actions().setStageMessage("")}>
            Retirer
          </button>
        </div>
      ) : null}
    </>
  );
});

/** What the stopwatch reads at `now`: whole seconds, minutes not capped at 59. */
function stopwatchText(timer: StageTimer, now: number): string {
  return formatMinSec(timerSeconds(timer, now));
}

function Stopwatch({ now }: { now: number }) {
  const timer = useControlStore((s) => s.live.stage.timer);
  return (
    <div className={timer.running ? "cr-stopwatch is-running" : "cr-stopwatch"} data-testid="stopwatch">
      <Timer size={18} className="cr-stopwatch-icon" aria-hidden="true" />
      <span className="cr-stopwatch-time" data-testid="stopwatch-time">
        {stopwatchText(timer, now)}
      </span>
      <Button variant="soft" className="cr-stopwatch-toggle" data-testid="stopwatch-toggle" onClick={() => actions().timer(timer.running ? "stop" : "start")}>
        {timer.running ? <Pause size={15} /> : <Play size={15} />}
        {timer.running ? "Pause" : "Démarrer"}
      </Button>
      <Button variant="ghost" title="Remettre à zéro" aria-label="Remettre à zéro" data-testid="stopwatch-reset" onClick={() => actions().timer("reset")}>
        <RotateCcw size={15} />
      </Button>
    </div>
  );
}

function StageSection({ children }: { children: ReactNode }) {
  return (
    <GlassPanel className="cr-stage-section" data-testid="stage-section">
      <header className="cr-stage-head">
        <span className="cr-stage-label">
          <MonitorSpeaker size={15} aria-hidden="true" /> Retour scène
        </span>
        <button type="button" className="cr-link-button" data-testid="open-output-stage" onClick={() => openOutputWindow("stage")}>
          Ouvrir
        </button>
      </header>
      {children}
    </GlassPanel>
  );
}

export function ProgramPanel() {
  const now = useNowTicker(ClockPeriodMs);
  return (
    <div className="cr-program-panel" data-testid="program-panel">
      <ProgramSection now={now} />
      <div className="cr-program-pair">
        <StreamSection now={now} />
        <NextSection />
      </div>
      <Transport />
      <StageSection>
        <StageMessage />
        <Stopwatch now={now} />
      </StageSection>
    </div>
  );
}
