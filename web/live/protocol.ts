// Messages of the live link: WebSocket frames between pages and the server,
// and the envelopes on the "corvela" broadcast channel.
import type { RemoteCommand } from "./commands";
import type { LiveState } from "./state";

/** The role a page announces in its greeting. */
export const Roles = ["control", "remote", "output"] as const;
export type Role = (typeof Roles)[number];

export type SyncStatus = "connecting" | "online" | "local" | "denied";

// Page → server.
export interface HelloMessage {
  type: "hello";
  role: Role;
  key?: string;
}
export interface StateMessage {
  type: "state";
  state: LiveState;
}
export interface CommandMessage {
  type: "command";
  command: RemoteCommand;
}
export type ClientMessage = HelloMessage | StateMessage | CommandMessage;

// Server → page.
export interface WelcomeMessage {
  type: "welcome";
  state: LiveState;
  controlConnected: boolean;
  clients: number;
}
export interface PresenceMessage {
  type: "presence";
  controlConnected: boolean;
  clients: number;
}
export type ServerMessage = WelcomeMessage | PresenceMessage | StateMessage | CommandMessage;

/** What goes on the broadcast channel: a structured-clone object, not JSON text. */
export interface ChannelEnvelope {
  from: Role;
  msg: StateMessage | CommandMessage;
}

export const ChannelName = "corvela";
/** Close code by which the server refuses the page's key. */
export const KeyRefusedCloseCode = 4401;
