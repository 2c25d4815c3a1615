// Opening an output page in a window of its own: through the desktop host's
// window bridge inside the host, a named pop-up in a plain browser.
import { OutputKindInfo, type OutputKind } from "../app/outputKinds";
import { hostBridge, type HostBridge } from "../live/shells";
import { outputUrl } from "./outputAddresses";


const OutputWindowSize = { width: 1280, height: 720 } as const;


async function openInHost(host: HostBridge, kind: OutputKind, url: string): Promise<void> {
  const label = `output-${kind}`;
  // Raised, not focused: the keyboard stays in the room, so the next key still moves the show.
  if ((await host.invoke("window.exists", { label })) === true) {
    await host.invoke("window.raise", { label });
    return;
  }
  // Two quick clicks may both get here; the host then raises the first window instead of making a second.
  // The host puts the window on the screen chosen for the kind (Réglages → Écrans).
  await host.invoke("window.create", {
    label,
    url,
    title: `Corvela — ${OutputKindInfo[kind].title}`,
    ...OutputWindowSize,
    decorations: OutputKindInfo[kind].framedWindow,
    background: "#000000",
    output: kind,
  });
}

function openInBrowser(kind: OutputKind, url: string): void {
  // Opened by name without an address first: an existing window is handed back
  // as it is, so a second click does not reload what the projector shows.
  const opened = window.open("", `corvela-${kind}`, `popup,width=${OutputWindowSize.width},height=${OutputWindowSize.height}`);
  if (!opened) return;
  let blank: boolean;
  try {
    blank = opened.location.href === "about:blank";
  } catch {
    // Another origin's page: ours when the output lives on another origin (a server given by ?server=), else take the window back.
    blank = new URL(url, location.href).origin === location.origin;
  }
  if (blank) opened.location.href = url;
  opened.focus();
}

/** Opens the output page of a kind, or brings back the window already showing it. */
export function openOutputWindow(kind: OutputKind): void {
  const url = outputUrl(kind);
  const host = hostBridge();
  if (!host) {
    openInBrowser(kind, url);
    return;
  }
  openInHost(host, kind, url).catch((failure: unknown) => {
    // The window bridge refused (a bad address); the control room carries on without that window.
    console.warn(`[corvela] output window ${kind}:`, failure);
  });
}
