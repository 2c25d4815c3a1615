// How the control room names the other control rooms the server says are connected.
import type { ControlPageInfo } from "../../live/protocol";
import type { OtherControls } from "../../live/sync";

const ShellLabels = { desktop: "fenêtre Corvela", browser: "navigateur" } as const satisfies Record<ControlPageInfo["shell"], string>;

/** One control page as an operator recognises it: "navigateur sur cet ordinateur", "192.168.1.20 (navigateur)". */
export function controlPageLabel(page: Pick<ControlPageInfo, "shell" | "address" | "local">): string {
  const shell = ShellLabels[page.shell];
  if (page.address === undefined) return shell;
  return page.local ? `${shell} sur cet ordinateur` : `${page.address} (${shell})`;
}

/**
 * The notice's text, or null when no other control room is connected. Pages the server
 * counts but cannot describe (on another instance of a hosted service) are browsers, the
 * only kind that opens a hosted room. Same labels are counted rather than repeated.
 */
export function otherControlsText(others: OtherControls): string | null {
  if (others.count === 0) return null;
  const labels = others.known.map(controlPageLabel);
  for (let unknown = others.count - others.known.length; unknown > 0; unknown -= 1) labels.push(ShellLabels.browser);
  const tally = new Map<string, number>();
  for (const label of labels) tally.set(label, (tally.get(label) ?? 0) + 1);
  const named = [...tally].map(([label, times]) => (times > 1 ? `${label} ×${times}` : label)).join(", ");
  return others.count === 1 ? `Une autre régie est connectée : ${named}` : `${others.count} autres régies sont connectées : ${named}`;
}
