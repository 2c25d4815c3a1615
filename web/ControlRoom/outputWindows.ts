// Opening an output page in a window of its own. For now a plain browser
// window; the desktop host's window bridge takes over here later.
import type { OutputKind } from "../app/routing";

/** The output page's address on this page's origin, keeping the `?server=` this page was given. */
export function outputWindowAddress(kind: OutputKind): string {
  const server = new URLSearchParams(location.search).get("server");
  const path = `/output/${kind}`;
  return server === null ? path : `${path}?${new URLSearchParams({ server })}`;
}

/** Opens the output page of a kind, or brings back the window already showing it. */
export function openOutputWindow(kind: OutputKind): void {
  // Opened by name without an address first: an existing window is handed back
  // as it is, so a second click does not reload what the projector shows.
  const opened = window.open("", `corvela-${kind}`, "popup,width=1280,height=720");
  if (!opened) return;
  let blank = true;
  try {
    blank = opened.location.href === "about:blank";
  } catch {
    // Another origin's page is in it; take it back to ours.
  }
  if (blank) opened.location.href = outputWindowAddress(kind);
  opened.focus();
}
