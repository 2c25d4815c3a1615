// The phone remote: what is live, the transport, the screen switches, a jump
// to any slide of the live item, and the stage return. It only sends
// commands and draws the states it receives; nothing is queued while the link
// is down, the next state shows what took effect.
import { Guitar, Layers, Minus, MonitorSmartphone, Plus, Send, Timer, Wifi, WifiOff, type LucideIcon } from "lucide-react";
import { useEffect, useState, type FormEvent, type ReactNode } from "react";
import { Actions, actionsAt, type PressedEntry } from "../live/actions";
import type { RemoteCommand } from "../live/actions";
import type { SyncStatus } from "../live/protocol";
import { isCloudMode } from "../live/rooms";
import { serverBase } from "../live/serverBase";
import { isPhoneShell } from "../live/shells";
import { bandKeyLine, semitonesText } from "../live/bandMusic";
import { CapoRange, isOnAir, timerSeconds, TransposeRange, type LiveItemSummary, type LiveMusic, type LiveState } from "../live/state";
import { useLiveView, useNowTicker } from "../live/sync";
import { formatMinSec } from "../render/fitting";
import { LogoMark } from "../render/LogoMark";
import { PreviewFrame } from "../render/PreviewFrame";
import { ProgramView } from "../render/ProgramView";
import { sectionColor } from "../render/sectionColors";
import { DefaultStageLayout, StageLayouts, stageLayoutPath } from "../render/stageLayouts";
import { Button, Field, GlassPanel, buttonClass } from "../ui";
import { buzz, ClosedNotice, commandFor, commandIdle, controlRoomClosed, linkTone, type LinkTone, type RemoteControl } from "./remote";
import { ServerAddressPage } from "./ServerAddressPage";
import "./Remote.css";

export type RemoteTab = "slides" | "stage";

export interface RemoteViewProps {
  state: LiveState;
  status: SyncStatus;
  controlConnected: boolean;
  now: number;
  send: (command: RemoteCommand) => void;
}

const LinkTitles = {
  control: "Connecté à la régie",
  server: "Serveur joint, régie fermée",
  offline: "Hors ligne",
} as const satisfies Record<LinkTone, string>;

function Header({ title, onAir, tone }: { title: string | null; onAir: boolean; tone: LinkTone }) {
  const LinkIcon = tone === "offline" ? WifiOff : Wifi;
  return (
    <header className="rm-header">
      <LogoMark size={28} />
      <div className="rm-header-words">
        <span className="rm-wordmark">Corvela</span>
        <span className="rm-live-title" data-testid="remote-live-title">
          {title ?? "Aucun élément en direct"}
        </span>
      </div>
      <span className={onAir ? "rm-on-air is-live" : "rm-on-air"} data-testid="remote-on-air" data-on-air={onAir}>
        <span className="rm-on-air-dot" />
        ON AIR
      </span>
      <span className={`rm-link is-${tone}`} role="img" aria-label={LinkTitles[tone]} title={LinkTitles[tone]} data-testid="remote-link" data-tone={tone}>
        <LinkIcon size={16} aria-hidden="true" />
      </span>
    </header>
  );
}

function Notices({ status, closed }: { status: SyncStatus; closed: boolean }) {
  if (status === "denied") {
    return (
      <div className="rm-notice is-denied" role="alert" data-testid="remote-denied">
        Lien de télécommande invalide ou révoqué : scannez à nouveau le QR Code affiché par la régie.
      </div>
    );
  }
  if (closed) {
    return (
      <div className="rm-notice is-closed" role="status" data-testid="remote-closed">
        {ClosedNotice}
      </div>
    );
  }
  return null;
}

interface RemoteTileProps {
  action: PressedEntry;
  highlighted: boolean;
  disabled: boolean;
  onPress: () => void;
}

function RemoteTile({ action, highlighted, disabled, onPress }: RemoteTileProps) {
  const Icon = action.icon;
  return (
    <button
      type="button"
      className={highlighted ? "rm-tile is-on" : "rm-tile"}
      aria-pressed={highlighted}
      title={action.label}
      disabled={disabled}
      onClick={onPress}
      data-testid={`remote-${action.type}`}
    >
      <Icon size={20} aria-hidden="true" />
      <span>{action.short}</span>
    </button>
  );
}

const Tabs = [
  { id: "slides", label: " Diapositives", icon: Layers },
  { id: "stage", label: " Régie scène", icon: MonitorSmartphone },
] as const satisfies readonly { id: RemoteTab; label: string; icon: LucideIcon }[];

function TabSwitch({ tab, onTab }: { tab: RemoteTab; onTab: (tab: RemoteTab) => void }) {
  return (
    <div className="rm-tabs" role="tablist" aria-label="Vue">
      {Tabs.map(({ id, label, icon: Icon }) => (
        <button key={id} type="button" role="tab" aria-selected={tab === id} className={tab === id ? "rm-tab is-open" : "rm-tab"} onClick={() => onTab(id)} data-testid={`remote-tab-${id}`}>
          <Icon size={16} aria-hidden="true" />
          {label}
        </button>
      ))}
    </div>
  );
}

function SlideList({ item, index, disabled, press }: { item: LiveItemSummary | null; index: number; disabled: boolean; press: (control: RemoteControl) => void }) {
  if (!item) return <p className="rm-empty">Lancez un élément depuis la régie.</p>;
  return (
    <div className="rm-slides" data-testid="remote-slides">
      {item.slides.map((slide, position) => {
        const color = sectionColor(slide.section);
        return (
          <button
            key={slide.id}
            type="button"
            className={position === index ? "rm-slide is-live" : "rm-slide"}
            aria-current={position === index ? "true" : undefined}
            disabled={disabled}
            onClick={() => press({ control: "slide", index: position })}
            data-testid="remote-slide"
          >
            <span className="rm-slide-bar" style={{ background: color }} />
            <span className="rm-slide-body">
              <span className="rm-slide-label" style={{ color }}>
                {position + 1}. {slide.label}
              </span>
              <span className="rm-slide-excerpt">{slide.excerpt || "—"}</span>
            </span>
          </button>
        );
      })}
    </div>
  );
}

interface BandStepProps {
  label: string;
  value: string;
  testId: string;
  disabled: boolean;
  canDown: boolean;
  canUp: boolean;
  onStep: (by: number) => void;
}

function BandStep({ label, value, testId, disabled, canDown, canUp, onStep }: BandStepProps) {
  return (
    <div className="rm-band-step" data-testid={testId}>
      <span className="rm-band-step-label">{label}</span>
      <Button className="rm-band-step-button" aria-label={`${label} : moins`} disabled={disabled || !canDown} onClick={() => onStep(-1)}>
        <Minus size={22} aria-hidden="true" />
      </Button>
      <output className="rm-band-step-value" aria-label={label}>
        {value}
      </output>
      <Button className="rm-band-step-button" aria-label={`${label} : plus`} disabled={disabled || !canUp} onClick={() => onStep(1)}>
        <Plus size={22} aria-hidden="true" />
      </Button>
    </div>
  );
}

/** The song on air, for the band: one transposition and capo every stage screen follows. */
function BandPanel({ music, notation, press, closed }: { music: LiveMusic; notation: LiveState["chordNotation"]; press: (control: RemoteControl) => void; closed: boolean }) {
  const idle = commandIdle("transpose", closed);
  return (
    <GlassPanel className="rm-band" data-testid="remote-band">
      <div className="rm-band-heading">
        <Guitar size={18} aria-hidden="true" /> <span data-testid="remote-band-key">{bandKeyLine(music, notation) || "Accords"}</span>
      </div>
      <BandStep
        label="Transposition"
        testId="remote-transpose"
        value={semitonesText(music.transpose)}
        disabled={idle}
        canDown={music.transpose > TransposeRange.min}
        canUp={music.transpose < TransposeRange.max}
        onStep={(by) => press({ control: "transpose", semitones: music.transpose + by })}
      />
      <BandStep
        label="Capo"
        testId="remote-capo"
        value={String(music.capo)}
        disabled={idle}
        canDown={music.capo > CapoRange.min}
        canUp={music.capo < CapoRange.max}
        onStep={(by) => press({ control: "capo", fret: music.capo + by })}
      />
    </GlassPanel>
  );
}

interface StagePanelProps {
  state: LiveState;
  now: number;
  text: string;
  onText: (text: string) => void;
  press: (control: RemoteControl) => void;
  send: (command: RemoteCommand) => void;
  closed: boolean;
}

function StagePanel({ state, now, text, onText, press, send, closed }: StagePanelProps) {
  const { message, timer } = state.stage;
  const messageIdle = commandIdle("stageMessage", closed);
  const timerIdle = commandIdle("timer", closed);
  const submit = (event: FormEvent) => {
    event.preventDefault();
    // The form does not buzz; only presses do.
    send(commandFor({ control: "message", text }));
  };
  return (
    <div className="rm-stage">
      <form className="rm-message-form" onSubmit={submit}>
        <Field
          className="rm-message-field"
          placeholder="Message pour la scène…"
          enterKeyHint="send"
          aria-label="Message pour la scène"
          value={text}
          onChange={(event) => onText(event.target.value)}
          data-testid="remote-message"
        />
        <Button type="submit" variant="primary" className="rm-message-send" aria-label="Envoyer" disabled={messageIdle} data-testid="remote-message-send">
          <Send size={18} aria-hidden="true" />
        </Button>
      </form>
      {message !== "" ? (
        <Button className="rm-message-remove" disabled={messageIdle} onClick={() => press({ control: "removeMessage" })} data-testid="remote-message-remove">
          <span className="rm-message-remove-text">Retirer « {message} »</span>
        </Button>
      ) : null}
      {state.item?.music ? <BandPanel music={state.item.music} notation={state.chordNotation} press={press} closed={closed} /> : null}
      <GlassPanel className="rm-stopwatch">
        <Timer size={20} className="rm-stopwatch-icon" aria-hidden="true" />
        <span className="rm-stopwatch-time" data-testid="remote-stopwatch">
          {formatMinSec(timerSeconds(state.stage.timer, now))}
        </span>
        <Button className="rm-stopwatch-button" disabled={timerIdle} onClick={() => press({ control: "stopwatch", running: timer.running })} data-testid="remote-stopwatch-toggle">
          {timer.running ? "Pause" : "Démarrer"}
        </Button>
        <Button variant="ghost" className="rm-stopwatch-button" disabled={timerIdle} onClick={() => press({ control: "resetStopwatch" })} data-testid="remote-stopwatch-reset">
          Remise à zéro
        </Button>
      </GlassPanel>
      {/* In a hosted room the stage display needs a view key that a remote does not hold. */}
      {isCloudMode() ? null : (
        <>
          <a className={`${buttonClass("soft")} rm-stage-link`} href={`${location.origin}/output/stage`} data-testid="remote-stage-link">
            <MonitorSmartphone size={18} aria-hidden="true" /> Ouvrir le retour scène plein écran
          </a>
          <nav className="rm-stage-layouts" aria-label="Autres dispositions du retour scène">
            {StageLayouts.filter((layout) => layout.id !== DefaultStageLayout).map((layout) => (
              <a key={layout.id} className={`${buttonClass("ghost")} rm-stage-layout`} href={`${location.origin}${stageLayoutPath(layout.id)}`} title={layout.hint} data-testid={`remote-stage-${layout.id}`}>
                <MonitorSmartphone size={16} aria-hidden="true" /> {layout.title}
              </a>
            ))}
          </nav>
        </>
      )}
    </div>
  );
}

const { prev: Prev, next: Next } = Actions;

/** The remote drawn from a live state; the page gives it its link, tests give it theirs. */
export function RemoteView({ state, status, controlConnected, now, send }: RemoteViewProps) {
  const [tab, setTab] = useState<RemoteTab>("slides");
  // Kept here, not in the stage tab, so that a look at the slides does not lose it.
  const [message, setMessage] = useState("");
  const press = (control: RemoteControl) => {
    buzz();
    send(commandFor(control));
  };
  const tone = linkTone(status, controlConnected);
  // Without a control room, what the server does not apply itself has no effect: it says so by looking disabled.
  const closed = controlRoomClosed(status, controlConnected);

  let openTab: ReactNode;
  if (tab === "slides") openTab = <SlideList item={state.item} index={state.index} disabled={commandIdle("goto", closed)} press={press} />;
  else openTab = <StagePanel state={state} now={now} text={message} onText={setMessage} press={press} send={send} closed={closed} />;

  return (
    // An empty touch handler lets mobile Safari draw :active, the pressed look.
    <main className="rm-page" data-testid="remote-page" data-link={tone} onTouchStart={() => {}}>
      <Header title={state.item?.title ?? null} onAir={isOnAir(state)} tone={tone} />
      <Notices status={status} closed={closed} />
      <GlassPanel className="rm-preview">
        <PreviewFrame>
          <ProgramView state={state} now={now} still languageTarget="remote" />
        </PreviewFrame>
      </GlassPanel>
      <div className="rm-transport">
        <Button className="rm-transport-button" title={Prev.label} disabled={commandIdle("prev", closed)} onClick={() => press({ control: "prev" })} data-testid="remote-prev">
          <Prev.icon size={28} aria-hidden="true" /> {Prev.short}
        </Button>
        <Button variant="primary" className="rm-transport-button" title={Next.label} disabled={commandIdle("next", closed)} onClick={() => press({ control: "next" })} data-testid="remote-next">
          {Next.short} <Next.icon size={28} aria-hidden="true" />
        </Button>
      </div>
      <div className="rm-tiles">
        {actionsAt("tile").map((action) => (
          <RemoteTile
            key={action.type}
            action={action}
            highlighted={action.isOn?.(state) ?? false}
            disabled={commandIdle(action.type, closed)}
            onPress={() => press({ control: action.type })}
          />
        ))}
      </div>
      <TabSwitch tab={tab} onTab={setTab} />
      {openTab}
    </main>
  );
}

export function RemotePage() {
  const { state, status, controlConnected, send } = useLiveView("remote");
  const now = useNowTicker(500);
  useEffect(() => {
    document.title = "Corvela — Télécommande";
  }, []);
  return <RemoteView state={state} status={status} controlConnected={controlConnected} now={now} send={send} />;
}

/** The remote's entry: the phone shell asks for the server's address first. */
export default function RemoteEntry() {
  if (isPhoneShell() && serverBase() === "") return <ServerAddressPage />;
  return <RemotePage />;
}
