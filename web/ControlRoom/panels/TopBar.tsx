// The control room's top bar: brand, centre tabs, search, what is on air, the
// look switches, output and phone buttons, the link to the local server.
import { Cast, MonitorPlay, Search, Settings, Smartphone, Wifi, WifiOff } from "lucide-react";
import { motion } from "motion/react";
import { Actions, keyCap, performCommand } from "../../live/actions";
import type { LiveState, TransitionId } from "../../live/state";
import { isOnAir, TransitionIds } from "../../live/state";
import { LogoMark } from "../../render/LogoMark";
import { TransitionNames } from "../../render/transitions";
import { openOutputWindow } from "../outputWindows";
import { useControlStore } from "../store";
import type { LinkStatus } from "../store/link";
import type { ControlTab } from "../store/view";
import "./TopBar.css";

export const CentreTabs = [
  { id: "slides", label: "Diapositives" },
  { id: "bible", label: "Bible" },
  { id: "media", label: "Fonds & médias" },
] as const satisfies readonly { id: ControlTab; label: string }[];

export type OnAirState = "live" | "black" | "idle";

/** Blackout wins over a live slide: the room is dark whatever is loaded. */
export function onAirState(live: Pick<LiveState, "program" | "blackout">): OnAirState {
  if (live.blackout) return "black";
  return isOnAir(live) ? "live" : "idle";
}

const OnAirTexts = { live: "ON AIR", black: "NOIR", idle: "ON AIR" } as const satisfies Record<OnAirState, string>;

const DualLook = Actions.dualLook;
const DualLookTitle = `Un clic : plein écran cinéma sur le projecteur ET bandeau lower-third sur le stream (touche ${keyCap(DualLook)})`;

function Brand() {
  return (
    <div className="cr-brand">
      <LogoMark size={30} />
      <div className="cr-brand-words">
        <span className="cr-wordmark">
          Corv<span className="cr-wordmark-end">ela</span>
        </span>
        <span className="cr-brand-room">Régie</span>
      </div>
    </div>
  );
}

function Tabs() {
  const tab = useControlStore((s) => s.tab);
  return (
    <nav className="cr-tabs" role="tablist" aria-label="Vue centrale">
      {CentreTabs.map(({ id, label }) => (
        <button
          key={id}
          type="button"
          role="tab"
          aria-selected={tab === id}
          className={tab === id ? "cr-tab cr-tab--active" : "cr-tab"}
          onClick={() => useControlStore.getState().setTab(id)}
          data-testid={`tab-${id}`}
        >
          {tab === id && <motion.span layoutId="cr-tab-pill" className="cr-tab-pill" transition={{ type: "spring", bounce: 0.2, duration: 0.45 }} />}
          <span className="cr-tab-label">{label}</span>
        </button>
      ))}
    </nav>
  );
}

function SearchButton() {
  return (
    <button
      type="button"
      className="cr-search"
      title="Rechercher un chant, un verset, une action…"
      onClick={() => useControlStore.getState().open("palette")}
      data-testid="search-button"
    >
      <Search size={16} aria-hidden="true" className="cr-search-icon" />
      {/* The words that fit the box's width, never a cut one. */}
      <span className="cr-search-text cr-search-text--long">Rechercher un chant, un verset, une action…</span>
      <span className="cr-search-text cr-search-text--short" aria-hidden="true">
        Rechercher…
      </span>
      <span className="cr-search-keys" aria-hidden="true">
        <kbd>Ctrl</kbd>
        <kbd>K</kbd>
      </span>
    </button>
  );
}

function OnAirPill() {
  const program = useControlStore((s) => s.live.program);
  const blackout = useControlStore((s) => s.live.blackout);
  const state = onAirState({ program, blackout });
  return (
    <div className={`cr-on-air cr-on-air--${state}`} title="Ce qui est projeté en ce moment" data-testid="on-air" data-state={state}>
      <span className="cr-on-air-dot" aria-hidden="true" />
      {OnAirTexts[state]}
    </div>
  );
}

function DualLookSwitch() {
  const on = useControlStore((s) => DualLook.isOn(s.live));
  return (
    <button
      type="button"
      role="switch"
      aria-checked={on}
      className={on ? "cr-dual-look cr-dual-look--on" : "cr-dual-look"}
      title={DualLookTitle}
      onClick={() => performCommand(useControlStore.getState(), { type: "dualLook" })}
      data-testid="dual-look"
    >
      {DualLook.short}
      <span className="cr-dual-look-track" aria-hidden="true">
        <span className="cr-dual-look-knob" />
      </span>
    </button>
  );
}

function TransitionSelect() {
  const transition = useControlStore((s) => s.live.transition);
  return (
    <select
      className="cr-transition"
      title="Transition"
      aria-label="Transition"
      value={transition}
      onChange={(event) => useControlStore.getState().setTransition(event.target.value as TransitionId)}
      data-testid="transition-select"
    >
      {TransitionIds.map((id) => (
        <option key={id} value={id}>
          {TransitionNames[id]}
        </option>
      ))}
    </select>
  );
}

export function linkChipTitle(link: LinkStatus): string {
  return link.status === "online"
    ? `Serveur local connecté · ${link.clients} écran(s)`
    : "Serveur local injoignable : synchronisation limitée aux fenêtres de ce navigateur";
}

function LinkChip() {
  const link = useControlStore((s) => s.link);
  const online = link.status === "online";
  return (
    <div className={online ? "cr-link-chip cr-link-chip--online" : "cr-link-chip cr-link-chip--offline"} title={linkChipTitle(link)} data-testid="link-chip" data-status={link.status}>
      {online ? <Wifi size={15} aria-hidden="true" /> : <WifiOff size={15} aria-hidden="true" />}
      <span>{online ? link.clients : "local"}</span>
    </div>
  );
}

export function TopBar() {
  const open = (modal: "outputs" | "connect" | "settings") => useControlStore.getState().open(modal);
  return (
    <header className="cr-topbar">
      <Brand />
      <Tabs />
      <SearchButton />
      <div className="cr-topbar-end">
        <OnAirPill />
        <DualLookSwitch />
        <TransitionSelect />
        <span className="cr-topbar-divider" aria-hidden="true" />
        <button
          type="button"
          className="cr-bar-button"
          title="Ouvrir la sortie projection (double-clic dedans : plein écran)"
          onClick={() => openOutputWindow("main")}
          data-testid="open-projection"
        >
          <MonitorPlay size={16} aria-hidden="true" />
          <span className="cr-bar-button-text">Projection</span>
        </button>
        <button type="button" className="cr-bar-button" title="Sorties OBS / vMix / Wirecast" onClick={() => open("outputs")} data-testid="open-outputs">
          <Cast size={16} aria-hidden="true" />
          <span className="cr-bar-button-text">Sorties</span>
        </button>
        <button type="button" className="cr-bar-button" title="Connecter un mobile" onClick={() => open("connect")} data-testid="open-connect">
          <Smartphone size={16} aria-hidden="true" />
          <span className="cr-bar-button-text">Connecter un mobile</span>
        </button>
        <LinkChip />
        <button type="button" className="cr-bar-icon" title="Réglages" aria-label="Réglages" onClick={() => open("settings")} data-testid="open-settings">
          <Settings size={17} aria-hidden="true" />
        </button>
      </div>
    </header>
  );
}
