// The monitors the desktop host sees and the screen chosen for each output
// kind: read and changed through the host's bridge, told of plugs and unplugs
// by its "screens.changed" event. Outside the host there is nothing to place.
import { OutputKindInfo, type OutputKind } from "../app/outputKinds";
import { hostBridge } from "../live/shells";

export interface HostMonitor {
  number: number;
  name: string;
  model: string;
  x: number;
  y: number;
  width: number;
  height: number;
  scale: number;
  primary: boolean;
  /** The control room is on this one. */
  room: boolean;
}

export interface OutputScreen {
  kind: string;
  /** The chosen monitor's name; "" for a normal window. */
  screen: string;
  fullscreen: boolean;
  remembered: boolean;
  open: boolean;
  /** Where the open window is now. */
  on: string;
  onFullscreen: boolean;
}

export interface ScreensState {
  monitors: HostMonitor[];
  outputs: OutputScreen[];
}

export interface ScreensChange extends ScreensState {
  unplugged: { kind: string; screen: string }[];
  returned: { kind: string; screen: string }[];
}

export const ScreensTexts = {
  window: "Fenêtre",
  fullscreen: "Plein écran",
  identify: "Identifier les écrans",
  needsHost: "Le placement des sorties sur les écrans demande l'application de bureau Corvela.",
  room: "régie",
  unplugged: (screen: string, windowed: string) => `Écran « ${screen} » débranché : ${windowed}.`,
  returned: (screen: string) => `Écran « ${screen} » rebranché : la sortie y est revenue en plein écran.`,
} as const;

export const ScreensChangedEvent = "screens.changed";

/** "Écran 2 · 1920 × 1080 · HDMI-1", with the room's monitor said so. */
export function monitorLabel(monitor: HostMonitor): string {
  const label = `Écran ${monitor.number} · ${monitor.width} × ${monitor.height} · ${monitor.name}`;
  return monitor.room ? `${label} (${ScreensTexts.room})` : label;
}

/** The title of an output kind, or the host's name for a kind these pages do not know. */
export function outputTitle(kind: string): string {
  return kind in OutputKindInfo ? OutputKindInfo[kind as OutputKind].title : kind;
}

/** What the room says about one change of monitors, one line per output that moved. */
export function screensChangeNotices(change: ScreensChange): string[] {
  const unplugged = change.unplugged.map(({ kind, screen }) => {
    const windowed = kind in OutputKindInfo ? OutputKindInfo[kind as OutputKind].windowedNotice : `${kind} est passé en fenêtre`;
    return ScreensTexts.unplugged(screen, windowed);
  });
  return [...unplugged, ...change.returned.map(({ screen }) => ScreensTexts.returned(screen))];
}

function isScreensState(value: unknown): value is ScreensState {
  if (typeof value !== "object" || value === null) return false;
  const state = value as Record<string, unknown>;
  return Array.isArray(state.monitors) && Array.isArray(state.outputs);
}

/** The host's monitors and choices; null outside the host or when it cannot tell. */
export async function readScreens(): Promise<ScreensState | null> {
  const host = hostBridge();
  if (!host) return null;
  try {
    const state = await host.invoke("screens.list");
    return isScreensState(state) ? state : null;
  } catch {
    return null;
  }
}

export async function chooseScreen(kind: string, screen: string, fullscreen: boolean): Promise<void> {
  await hostBridge()?.invoke("screens.choose", { kind, screen, fullscreen });
}

export async function identifyScreens(): Promise<void> {
  await hostBridge()?.invoke("screens.identify");
}

/** Calls `listener` on each change of monitors the host reports; returns the unsubscribe. */
export function onScreensChanged(listener: (change: ScreensChange) => void): () => void {
  const handle = (event: Event) => {
    const detail = (event as CustomEvent<{ name?: unknown; data?: unknown }>).detail;
    if (detail?.name !== ScreensChangedEvent || !isScreensState(detail.data)) return;
    const data = detail.data as Partial<ScreensChange> & ScreensState;
    listener({ ...data, unplugged: data.unplugged ?? [], returned: data.returned ?? [] });
  };
  window.addEventListener("corvelahost", handle);
  return () => window.removeEventListener("corvelahost", handle);
}
