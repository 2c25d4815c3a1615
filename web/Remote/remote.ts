// The phone remote's pure parts: which command each control sends, what the
// page derives from the live state, and the address form's port rule.
import { Actions, actionsAt, type BareCommandType, type RemoteCommand, type RemoteCommandType } from "../live/actions";
import type { SyncStatus } from "../live/protocol";
import { HostServerBase } from "../live/serverBase";

/** Every press the remote knows: a button of the action registry, or a form, which carries its value. */
export type RemoteControl =
  | { control: BareCommandType }
  | { control: "slide"; index: number }
  | { control: "message"; text: string }
  | { control: "removeMessage" }
  | { control: "stopwatch"; running: boolean }
  | { control: "resetStopwatch" }
  | { control: "transpose"; semitones: number }
  | { control: "capo"; fret: number };

/**
 * The command of a control. The switches go without `on`: the control room
 * flips them from its own state, so two phones never fight over a stale value.
 */
export function commandFor(press: RemoteControl): RemoteCommand {
  switch (press.control) {
    case "slide":
      return { type: "goto", index: press.index };
    case "message":
      return { type: "stageMessage", message: press.text };
    case "removeMessage":
      return { type: "stageMessage", message: "" };
    case "stopwatch":
      return { type: "timer", action: press.running ? "stop" : "start" };
    case "resetStopwatch":
      return { type: "timer", action: "reset" };
    case "transpose":
      return { type: "transpose", semitones: press.semitones };
    case "capo":
      return { type: "capo", fret: press.fret };
    default:
      return { type: press.control };
  }
}

/** The link as the header draws it: control room reached, server only, or no server. */
export type LinkTone = "control" | "server" | "offline";

export function linkTone(status: SyncStatus, controlConnected: boolean): LinkTone {
  if (status !== "online") return "offline";
  return controlConnected ? "control" : "server";
}

/**
 * The server answers but no control room is connected: only the commands the
 * server applies itself have an effect, so the others are shown disabled.
 */
export function controlRoomClosed(status: SyncStatus, controlConnected: boolean): boolean {
  return linkTone(status, controlConnected) === "server";
}

/** Whether a command's controls are shown disabled: the control room is closed and the server does not apply it itself. */
export function commandIdle(type: RemoteCommandType, closed: boolean): boolean {
  return closed && !Actions[type].serverApplies;
}

/** What the notice says still works while the control room is closed. */
export const ClosedNotice = `La régie est fermée : seuls ${actionsAt("tile")
  .filter((action) => action.serverApplies)
  .map((action) => action.short)
  .join(", ")}, le message et le chrono fonctionnent.`;

/** The phone vibrates briefly under the thumb, where it can; browsers without it (or that refuse) stay silent. */
export function buzz(): void {
  try {
    navigator.vibrate?.(12);
  } catch {
    /* no vibration on this device */
  }
}

export const AddressPrefill = "http://192.168.1.";
const LocalServerPort = new URL(HostServerBase).port;

/** The typed address, with the local server's port added unless a port already ends it. The text is not otherwise checked. */
export function addressWithPort(text: string): string {
  return /:\d+$/.test(text) ? text : `${text}:${LocalServerPort}`;
}
